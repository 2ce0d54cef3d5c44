#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "web/steps/sessions/cookie_options.h"

namespace web {

// IsCookieName reports whether the name is an RFC 6265 cookie-name (an RFC 2616 token): at
// least one character, none of them a control character, a blank or a separator.
bool IsCookieName(std::string_view name);

// IsCookieDomain reports whether the domain (a leading dot ignored) is a host name as RFC 1034
// section 3.5 and RFC 1123 section 2.1 describe it: dot-separated labels of 1 to 63 letters,
// digits and hyphens, neither starting nor ending with a hyphen, 253 characters at most.
bool IsCookieDomain(std::string_view domain);

// SetCookieValue builds the value of a Set-Cookie header (RFC 6265 section 4.1): name=value, then
// Path, Domain, Expires, Max-Age, HttpOnly, Secure and SameSite as the options ask, Expires
// computed from now (seconds since the Unix epoch). The name must satisfy IsCookieName and the
// value must consist of cookie-octets. A domain that fails IsCookieDomain is left out with a
// warning on the standard log; path bytes that RFC 6265 forbids (controls and ";") are dropped.
std::string SetCookieValue(std::string_view name, std::string_view value,
                           const CookieOptions& options, std::int64_t now);

// CookieDate writes a time (seconds since the Unix epoch) in the RFC 1123 form used by the
// Expires attribute: "Thu, 01 Jan 1970 00:00:01 GMT".
std::string CookieDate(std::int64_t unix_seconds);

}  // namespace web
