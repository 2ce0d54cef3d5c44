#pragma once

#include <string_view>

namespace base {

// IsUtf8 reports whether the bytes are well-formed UTF-8 (RFC 3629 section 4): no overlong
// forms, no surrogates (U+D800 to U+DFFF), nothing above U+10FFFF.
bool IsUtf8(std::string_view text);

}  // namespace base
