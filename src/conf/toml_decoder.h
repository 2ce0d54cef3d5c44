#pragma once

#include <string_view>

#include "base/result.h"
#include "conf/toml_value.h"

namespace conf {

// The deepest nesting of arrays the decoder accepts; deeper input is refused rather than
// followed, so hostile input cannot exhaust the stack.
inline constexpr int kMaxArrayDepth = 32;

// DecodeToml parses a configuration text in the strict TOML form the server accepts: key/value
// pairs, [table] and [[table]] headers, comments; strings (basic, literal and both multi-line
// forms), integers within int64, plain decimal floats, booleans, UTC date-times
// (YYYY-MM-DDTHH:MM:SSZ) and arrays of one kind. Everything else is refused, including a
// byte-order mark, dotted keys, inline tables, "+", "_" and exponents in numbers, local or
// offset date-times, and keys or tables defined twice. Any input, however malformed, yields a
// result; nothing is thrown. The error of a refused text is the first one found, as
// "line N: reason" with N counting from 1.
base::Result<TomlDocument> DecodeToml(std::string_view text);

}  // namespace conf
