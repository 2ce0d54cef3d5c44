#pragma once

#include <cstdint>
#include <string>

namespace web {

// SameSite is a cookie's SameSite attribute (RFC 6265bis section 4.1.2.7): whether browsers send
// the cookie with requests that another site starts. kUnset writes no attribute.
enum class SameSite { kUnset, kLax, kStrict, kNone };

// CookieOptions shape the Set-Cookie header of one stored session.
struct CookieOptions {
  std::string path{};    // no Path attribute when empty
  std::string domain{};  // no Domain attribute when empty
  // max_age > 0: the cookie lives that many seconds; 0: it ends with the browser session (no
  // expiry attributes); < 0: it is deleted at once.
  std::int64_t max_age = 0;
  bool secure = false;
  bool http_only = false;
  // kNone also writes Secure, whatever secure says: browsers drop a SameSite=None cookie without
  // it (RFC 6265bis section 5.6.7).
  SameSite same_site = SameSite::kUnset;

  friend bool operator==(const CookieOptions&, const CookieOptions&) = default;
};

}  // namespace web
