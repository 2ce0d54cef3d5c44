#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "web/passwords/password_options.h"

namespace web {

// HashPassword returns the Argon2id hash of the password as text to store:
// "$argon2id$v=19$m=65536,t=2,p=1$<salt>$<hash>", a fresh random salt each time, the options
// inside the text. It fails with code 400 for a password longer than kMaxPasswordBytes, and with
// code 500 for options below Argon2id's minimum or when the memory they ask for cannot be had.
//
// The hash costs the options' CPU time and memory (see PasswordOptions). Inside a connection's
// fiber it runs on the hashing pool (hashing_pool.h), so the serving thread goes on with its
// other connections meanwhile, and at most kHashingThreads hashes take their memory at once.
// Elsewhere it runs on the calling thread.
base::Result<std::string> HashPassword(std::string_view password,
                                       const PasswordOptions& options = {});

}  // namespace web
