#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "web/steps/sessions/cookie_codec.h"
#include "web/steps/sessions/cookie_options.h"

namespace web {

// DecodedValues is the outcome of reading a session cookie: the values map (a JSON object,
// empty on failure) and the error text when error is not empty.
struct DecodedValues {
  nlohmann::json values = nlohmann::json::object();
  std::string error;

  bool Ok() const { return error.empty(); }
};

// kMinSecretLength is the shortest secret that starts without a warning: the length of the
// HMAC-SHA-256 tag, below which RFC 2104 section 3 discourages keys.
constexpr std::size_t kMinSecretLength = 32;

// SecretWarning returns the start-up warning for a signing secret that is empty or shorter
// than kMinSecretLength, or nullopt.
std::optional<std::string> SecretWarning(std::string_view secret);

// SessionStore turns session values into signed cookie values and back. The values map is
// serialised as CBOR (RFC 8949), so every JSON value type, lists included, survives the trip.
// One store serves all requests and is only read while serving.
class SessionStore {
 public:
  // The bytes of the secret are the signing key, unchanged. With an empty secret the store
  // neither encodes nor decodes anything (CookieCodec::kNoSecret).
  explicit SessionStore(std::string secret, UnixClock clock = SystemUnixTime);

  // Encode serialises the values (a JSON object) and signs them for the cookie name. Values
  // that Decode would refuse (see CheckSessionValues) are not encoded.
  CodecResult Encode(std::string_view name, const nlohmann::json& values) const;
  // Decode checks a cookie value for the name and deserialises its values. A payload that
  // CheckSessionValues refuses gives an empty map and an error.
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
