#pragma once

#include <string_view>

#include "web/passwords/password_options.h"

namespace web {

// PasswordCheck is the answer of CheckPassword.
struct PasswordCheck {
  // ok: the password is the one the stored text was made from.
  bool ok = false;
  // needs_rehash: ok, but the stored text was made with other options (or the older Argon2i):
  // store HashPassword(password, options) in its place while the password is at hand.
  bool needs_rehash = false;
};

// CheckPassword compares the password with a stored text of HashPassword, in time that does not
// depend on where they differ. The stored text's own options are used, so texts made with other
// options still check; options only decide needs_rehash. A stored text that is not an Argon2 one
// (empty, cut short, from another scheme) and a password longer than kMaxPasswordBytes are never
// ok. It costs what HashPassword does and runs where it does.
PasswordCheck CheckPassword(std::string_view password, std::string_view stored,
                            const PasswordOptions& options = {});

}  // namespace web
