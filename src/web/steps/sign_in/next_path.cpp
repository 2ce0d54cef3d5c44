/*
 * Chooses between two paths by scanning the candidate's bytes; the fallback is returned unchecked.
 */
#include "web/steps/sign_in/next_path.h"

#include <algorithm>

namespace web {
namespace {

bool IsLocalPath(std::string_view text) {
  if (text.empty() || text[0] != '/') return false;
  if (text.size() > 1 && text[1] == '/') return false;
  return std::none_of(text.begin(), text.end(), [](char c) {
    // Without the unsigned cast, UTF-8 bytes from 0x80 up could compare as below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return c == '\\' || byte < 0x20 || byte == 0x7f;
  });
}

}  // namespace

std::string NextPath(std::string_view next, std::string_view fallback) {
  return std::string(IsLocalPath(next) ? next : fallback);
}

}  // namespace web
