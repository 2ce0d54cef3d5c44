#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace web {

// UnixClock returns the current time in whole seconds since the Unix epoch (UTC).
using UnixClock = std::function<std::int64_t()>;

// SystemUnixTime is the real clock.
std::int64_t SystemUnixTime();

// CookieSigner signs and checks cookie values: a value is the URL-safe base64 form (RFC 4648
// section 5, with padding) of "T|P|M", where T is the time of encoding in decimal seconds, P the
// base64 form of the payload and M the HMAC-SHA-256 of "name|T|P" under the key. Values are
// signed, not encrypted.
class CookieSigner {
 public:
  static constexpr std::size_t kMaxLength = 4096;   // bytes of a cookie value, both ways
  static constexpr std::int64_t kMaxAge = 2592000;  // seconds (30 days) a value stays valid

  // The error of a value longer than kMaxLength.
  static constexpr std::string_view kTooLong = "cookie: the value is too long";
  // The error of every Encode and Decode under an empty key.
  static constexpr std::string_view kNoSecret = "cookie: no CookieSecret is configured";

  // The key is used as given. An empty key signs nothing and accepts nothing: anyone could
  // compute its MAC, so every value signed with it would be a forgery.
  CookieSigner(std::string key, UnixClock clock);

  // Encode signs the payload for the cookie name; it fails when the value would be too long.
  base::Result<std::string> Encode(std::string_view name, std::string_view payload) const;
  // Decode checks a cookie value for the name and returns its payload.
  base::Result<std::string> Decode(std::string_view name, std::string_view value) const;

 private:
  std::string Mac(std::string_view name, std::string_view timestamp,
                  std::string_view payload) const;

  std::string key_;
  UnixClock clock_;
};

}  // namespace web
