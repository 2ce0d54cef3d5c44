#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

// MultipartHeaderValue is a header value of the form `value *( ";" name "=" parameter )`, as
// Content-Type and Content-Disposition carry it (RFC 2045 section 5.1, RFC 2183 section 2).
struct MultipartHeaderValue {
  std::string value;                                            // in lower case, e.g. "form-data"
  std::vector<std::pair<std::string, std::string>> parameters;  // names in lower case

  // Parameter returns the value of the named parameter (in lower case), or nullptr.
  const std::string* Parameter(std::string_view name) const;
};

// ParseMultipartHeaderValue splits a header value into its value and parameters. A parameter is
// a quoted-string, whose backslash escapes it undoes (RFC 5322 section 3.2.4), or a run of bytes
// without space, quote, semicolon or control characters. It returns nothing for a text that is
// not of that form, or that names a parameter twice.
std::optional<MultipartHeaderValue> ParseMultipartHeaderValue(std::string_view text);

}  // namespace web
