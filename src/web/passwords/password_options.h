#pragma once

#include <cstddef>
#include <cstdint>

namespace web {

// PasswordOptions is the cost of one Argon2id hash: passes over the memory and the memory itself.
// HashPassword writes them into the stored text, so changing them later leaves every stored
// password checkable, and CheckPassword reports the ones made with other options as needing a
// rehash.
//
// The default is libsodium's "interactive" cost (2 passes over 64 MiB, some 40 to 100 ms of one
// core): a hash runs while a visitor waits for a sign-in answer and holds its memory for that
// long, so a server with a few threads handles a handful at a time. The "moderate" cost
// (3 passes over 256 MiB, several times slower) suits a site with few sign-ins and memory to
// spare; both are well above the commonly recommended minimum for Argon2id.
struct PasswordOptions {
  std::uint64_t passes = 2;
  std::size_t memory_bytes = std::size_t{64} << 20;

  // Interactive is the default cost; Moderate the slower one described above.
  static constexpr PasswordOptions Interactive() { return {}; }
  static constexpr PasswordOptions Moderate() { return {3, std::size_t{256} << 20}; }
};

// kMaxPasswordBytes bounds the passwords HashPassword takes and CheckPassword compares. Argon2
// digests a password once before its memory-hard part, so length costs little; the bound refuses
// a megabyte posted as a password before any work is spent on it.
inline constexpr std::size_t kMaxPasswordBytes = 4096;

}  // namespace web
