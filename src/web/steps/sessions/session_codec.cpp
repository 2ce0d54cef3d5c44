#include "web/steps/sessions/session_codec.h"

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

SessionCodec::SessionCodec(std::string secret, UnixClock clock)
    : clock_(std::move(clock)),
      signer_(std::move(secret), clock_),
      defaults_{.path = "/",
                .domain = "",
                .max_age = CookieSigner::kMaxAge,
                .secure = false,
                .http_only = false} {}

base::Result<std::string> SessionCodec::Encode(std::string_view name,
                                               const nlohmann::json& values) const {
  std::vector<std::uint8_t> payload = nlohmann::json::to_cbor(values);
  base::Result<std::string> encoded = signer_.Encode(
      name, std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
  if (!encoded) return encoded;
  // A cookie this codec would refuse to read is never sent: the client keeps its previous
  // cookie instead of losing the whole session on its next request.
  if (base::Result<void> checked = CheckSessionValues(payload); !checked) {
    return std::move(checked).Err();
  }
  return encoded;
}

base::Result<nlohmann::json> SessionCodec::Decode(std::string_view name,
                                                  std::string_view value) const {
  base::Result<std::string> payload = signer_.Decode(name, value);
  if (!payload) return std::move(payload).Err();
  // The bytes come from the client: they are checked before a JSON value is built of them, so
  // that nesting cannot exhaust the stack and no handler meets a text that throws when printed.
  base::Result<void> checked = CheckSessionValues(
      std::span(reinterpret_cast<const std::uint8_t*>(payload->data()), payload->size()));
  if (!checked) return std::move(checked).Err();
  try {
    return nlohmann::json::from_cbor(*payload);
  } catch (const nlohmann::json::exception& error) {
    // Not expected after the check, which reads with the same reader; still a bad cookie.
    return base::Error{error.what()};
  }
}

}  // namespace web
