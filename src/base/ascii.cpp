/*
 * Copies the text, then maps the copy byte by byte through the constexpr one-character overloads,
 * so the length never changes.
 */
#include "base/ascii.h"

#include <algorithm>

namespace base {

std::string ToLower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return ToLower(c); });
  return lower;
}

std::string ToUpper(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return ToUpper(c); });
  return upper;
}

}  // namespace base
