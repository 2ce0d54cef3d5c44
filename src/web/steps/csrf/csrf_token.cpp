#include "web/steps/csrf/csrf_token.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <optional>
#include <stdexcept>

#include "web/steps/sessions/base64_url.h"

namespace web {
namespace {

// 32 bytes are as many as the session's own signature: guessing one is as hard as forging it.
constexpr std::size_t kTokenBytes = 32;

std::optional<std::string> StoredToken(Session& session) {
  std::optional<nlohmann::json> stored = session.Get(kCsrfSessionKey);
  if (!stored || !stored->is_string()) return std::nullopt;
  return stored->get<std::string>();
}

}  // namespace

std::string CsrfToken(Session& session) {
  if (std::optional<std::string> stored = StoredToken(session)) return *stored;
  std::array<unsigned char, kTokenBytes> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error("csrf: the random generator failed");
  }
  std::string token =
      EncodeBase64Url(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  session.Set(kCsrfSessionKey, token);
  return token;
}

std::string CsrfField(Session& session) {
  // The base64url alphabet and "=" need no escaping inside a quoted attribute.
  return "<input type=\"hidden\" name=\"" + std::string(kCsrfField) + "\" value=\"" +
         CsrfToken(session) + "\">";
}

bool IsCsrfToken(Session& session, std::string_view text) {
  std::optional<std::string> stored = StoredToken(session);
  if (!stored || stored->empty() || stored->size() != text.size()) return false;
  return CRYPTO_memcmp(stored->data(), text.data(), text.size()) == 0;
}

}  // namespace web
