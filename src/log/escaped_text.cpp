#include "log/escaped_text.h"

#include <algorithm>
#include <array>

namespace logging {
namespace {

// NeedsEscape tells the control bytes, which could end a line or drive a terminal, and the
// backslash, which would make an escape ambiguous.
constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (std::size_t byte = 0; byte < 0x20; ++byte) table[byte] = true;
  table[0x7F] = true;
  table['\\'] = true;
  return table;
}();

bool NeedsEscape(char c) { return kNeedsEscape[static_cast<unsigned char>(c)]; }

}  // namespace

EscapedText::EscapedText(std::string_view text) : view_(text) {
  // The common case, a plain path or address, costs this one scan.
  auto first = std::find_if(text.begin(), text.end(), NeedsEscape);
  if (first == text.end()) return;
  constexpr std::string_view kHex = "0123456789ABCDEF";
  escaped_.reserve(text.size() + 4 * 3);  // room for four escapes, each three bytes longer
  escaped_.assign(text.begin(), first);
  for (auto it = first; it != text.end(); ++it) {
    if (!NeedsEscape(*it)) {
      escaped_ += *it;
      continue;
    }
    auto byte = static_cast<unsigned char>(*it);
    const char code[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
    escaped_.append(code, sizeof code);
  }
  view_ = escaped_;
}

}  // namespace logging
