#include "web/passwords/password_hash.h"

#include <sodium.h>

#include <array>

#include "web/passwords/hashing_pool.h"
#include "web/passwords/sodium_ready.h"

namespace web {

static_assert(PasswordOptions::Interactive().passes == crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE);
static_assert(PasswordOptions::Interactive().memory_bytes ==
              crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE);
static_assert(PasswordOptions::Moderate().passes == crypto_pwhash_argon2id_OPSLIMIT_MODERATE);
static_assert(PasswordOptions::Moderate().memory_bytes == crypto_pwhash_argon2id_MEMLIMIT_MODERATE);

base::Result<std::string> HashPassword(std::string_view password, const PasswordOptions& options) {
  if (password.size() > kMaxPasswordBytes) {
    return base::Error{"password: longer than " + std::to_string(kMaxPasswordBytes) + " bytes",
                       400};
  }
  if (options.passes < crypto_pwhash_argon2id_OPSLIMIT_MIN ||
      options.memory_bytes < crypto_pwhash_argon2id_MEMLIMIT_MIN) {
    return base::Error{"password: options below Argon2id's minimum (1 pass, 8 KiB)", 500};
  }
  if (!SodiumReady()) return base::Error{"password: libsodium could not be initialised", 500};
  std::array<char, crypto_pwhash_STRBYTES> stored{};
  int status = -1;
  RunHashing([&] {
    status = crypto_pwhash_str_alg(stored.data(), password.data(), password.size(), options.passes,
                                   options.memory_bytes, crypto_pwhash_ALG_ARGON2ID13);
  });
  if (status != 0) {
    return base::Error{"password: hashing failed (the options' memory could not be had)", 500};
  }
  return std::string(stored.data());
}

}  // namespace web
