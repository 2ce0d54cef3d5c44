#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "web/steps/sessions/cookie_options.h"
#include "web/steps/sessions/cookie_signer.h"

namespace web {

// kMinSecretLength is the shortest secret that starts without a warning: the length of the
// HMAC-SHA-256 tag, below which RFC 2104 section 3 discourages keys.
constexpr std::size_t kMinSecretLength = 32;

// SecretWarning returns the start-up warning for a signing secret that is empty or shorter
// than kMinSecretLength, or nullopt.
std::optional<std::string> SecretWarning(std::string_view secret);

// SessionCodec turns session values into signed cookie values and back; it keeps nothing
// between requests, the whole session travels in the cookie. The values map is serialised as
// CBOR (RFC 8949), so every JSON value type, lists included, survives the trip. One codec serves
// all requests and is only read while serving.
class SessionCodec {
 public:
  // The bytes of the secret are the signing key, unchanged. With an empty secret the codec
  // neither encodes nor decodes anything (CookieSigner::kNoSecret).
  explicit SessionCodec(std::string secret, UnixClock clock = SystemUnixTime);

  // Encode serialises the values (a JSON object) and signs them for the cookie name. Values
  // that Decode would refuse (see CheckSessionValues) are not encoded.
  base::Result<std::string> Encode(std::string_view name, const nlohmann::json& values) const;
  // Decode checks a cookie value for the name and deserialises its values map (a JSON object).
  // A payload that CheckSessionValues refuses is an error.
  base::Result<nlohmann::json> Decode(std::string_view name, std::string_view value) const;

  // DefaultOptions are the cookie options every new stored session starts with: Path "/" and
  // a Max-Age of 30 days.
  const CookieOptions& DefaultOptions() const { return defaults_; }
  // Now is the codec's clock, in seconds since the Unix epoch.
  std::int64_t Now() const { return clock_(); }

 private:
  UnixClock clock_;
  CookieSigner signer_;
  CookieOptions defaults_;
};

}  // namespace web
