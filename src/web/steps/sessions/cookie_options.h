#pragma once

#include <cstdint>
#include <string>

namespace web {

// CookieOptions shape the Set-Cookie header of one stored session.
struct CookieOptions {
  std::string path{};    // no Path attribute when empty
  std::string domain{};  // no Domain attribute when empty
  // max_age > 0: the cookie lives that many seconds; 0: it ends with the browser session (no
  // expiry attributes); < 0: it is deleted at once.
  std::int64_t max_age = 0;
  bool secure = false;
  bool http_only = false;

  friend bool operator==(const CookieOptions&, const CookieOptions&) = default;
};

}  // namespace web
