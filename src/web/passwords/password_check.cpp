#include "web/passwords/password_check.h"

#include <sodium.h>

#include <string>

#include "web/passwords/hashing_pool.h"
#include "web/passwords/sodium_ready.h"

namespace web {

PasswordCheck CheckPassword(std::string_view password, std::string_view stored,
                            const PasswordOptions& options) {
  // The library reads the stored text up to its NUL, so one inside it would check a shorter text.
  if (password.size() > kMaxPasswordBytes || stored.size() >= crypto_pwhash_STRBYTES ||
      stored.find('\0') != std::string_view::npos || !SodiumReady()) {
    return {};
  }
  const std::string text(stored);
  int verified = -1;
  RunHashing(
      [&] { verified = crypto_pwhash_str_verify(text.c_str(), password.data(), password.size()); });
  if (verified != 0) return {};
  // Anything but an Argon2id text of exactly these options (an Argon2i one gives -1) is rehashed.
  const int differs =
      crypto_pwhash_argon2id_str_needs_rehash(text.c_str(), options.passes, options.memory_bytes);
  return {.ok = true, .needs_rehash = differs != 0};
}

}  // namespace web
