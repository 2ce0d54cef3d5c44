#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "conf/toml_value.h"

namespace conf {

// TomlError says why a text is not accepted and on which line (counting from 1) it was found.
struct TomlError {
  int line = 0;
  std::string message;
};

// TomlDecodeResult is the document of an accepted text, or the first error found.
using TomlDecodeResult = std::variant<TomlDocument, TomlError>;

// The deepest nesting of arrays the decoder accepts; deeper input is refused rather than
// followed, so hostile input cannot exhaust the stack.
inline constexpr int kMaxArrayDepth = 32;

// DecodeToml parses a configuration text in the strict TOML form the server accepts: key/value
// pairs, [table] and [[table]] headers, comments; strings (basic, literal and both multi-line
// forms), integers within int64, plain decimal floats, booleans, UTC date-times
// (YYYY-MM-DDTHH:MM:SSZ) and arrays of one kind. Everything else is refused, including a
// byte-order mark, dotted keys, inline tables, "+", "_" and exponents in numbers, local or
// offset date-times, and keys or tables defined twice. Any input, however malformed, yields a
// result; nothing is thrown.
TomlDecodeResult DecodeToml(std::string_view text);

}  // namespace conf
