#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "web/cookie_codec.h"
#include "web/cookie_options.h"

namespace web {

// DecodedValues is the outcome of reading a session cookie: the values map (a JSON object,
// empty on failure) and the error text when error is not empty.
struct DecodedValues {
  nlohmann::json values = nlohmann::json::object();
  std::string error;

  bool Ok() const { return error.empty(); }
};

// SessionStore turns session values into signed cookie values and back. The values map is
// serialised as CBOR (RFC 8949), so every JSON value type, lists included, survives the trip.
// One store serves all requests and is only read while serving.
class SessionStore {
 public:
  // The bytes of the secret are the signing key, unchanged; an empty secret is allowed.
  explicit SessionStore(std::string secret, UnixClock clock = SystemUnixTime);

  // Encode serialises the values (a JSON object) and signs them for the cookie name.
  CodecResult Encode(std::string_view name, const nlohmann::json& values) const;
  // Decode checks a cookie value for the name and deserialises its values. A payload that is
  // not CBOR or not a map gives an empty map and an error.
  DecodedValues Decode(std::string_view name, std::string_view value) const;

  // DefaultOptions are the cookie options every new stored session starts with: Path "/" and
  // a Max-Age of 30 days.
  const CookieOptions& DefaultOptions() const { return defaults_; }
  // Now is the store's clock, in seconds since the Unix epoch.
  std::int64_t Now() const { return clock_(); }

 private:
  UnixClock clock_;
  CookieCodec codec_;
  CookieOptions defaults_;
};

}  // namespace web
