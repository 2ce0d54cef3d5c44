#include "web/steps/sessions/session_store.h"

#include <fmt/format.h>

#include <span>
#include <utility>
#include <vector>

#include "web/steps/sessions/check_session_values.h"

namespace web {

std::optional<std::string> SecretWarning(std::string_view secret) {
  if (secret.empty()) {
    return "sessions: CookieSecret is empty, so session cookies are neither accepted nor issued";
  }
  if (secret.size() >= kMinSecretLength) return std::nullopt;
  return fmt::format(
      "sessions: CookieSecret is only {} bytes long; anyone who guesses it can forge sessions, "
      "so use at least {} random bytes",
      secret.size(), kMinSecretLength);
}

SessionStore::SessionStore(std::string secret, UnixClock clock)
    : clock_(std::move(clock)),
      codec_(std::move(secret), clock_),
      defaults_{.path = "/",
                .domain = "",
                .max_age = CookieCodec::kMaxAge,
                .secure = false,
                .http_only = false} {}

CodecResult SessionStore::Encode(std::string_view name, const nlohmann::json& values) const {
  std::vector<std::uint8_t> payload = nlohmann::json::to_cbor(values);
  CodecResult encoded = codec_.Encode(
      name, std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
  if (!encoded.Ok()) return encoded;
  // A cookie this store would refuse to read is never sent: the client keeps its previous
  // cookie instead of losing the whole session on its next request.
  if (std::string error = CheckSessionValues(payload); !error.empty()) return {{}, error};
  return encoded;
}

DecodedValues SessionStore::Decode(std::string_view name, std::string_view value) const {
  DecodedValues result;
  CodecResult payload = codec_.Decode(name, value);
  if (!payload.Ok()) {
    result.error = std::move(payload.error);
    return result;
  }
  // The bytes come from the client: they are checked before a JSON value is built of them, so
  // that nesting cannot exhaust the stack and no handler meets a text that throws when printed.
  result.error = CheckSessionValues(
      std::span(reinterpret_cast<const std::uint8_t*>(payload.value.data()), payload.value.size()));
  if (!result.Ok()) return result;
  try {
    result.values = nlohmann::json::from_cbor(payload.value);
  } catch (const nlohmann::json::exception& error) {
    // Not expected after the check, which reads with the same reader; still a bad cookie.
    result.values = nlohmann::json::object();
    result.error = error.what();
  }
  return result;
}

}  // namespace web
