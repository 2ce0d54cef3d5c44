#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "web/passwords/password_options.h"

namespace web {

// SignInCheck is the answer of CheckSignIn.
struct SignInCheck {
  // ok: an account has the name and the password is its own.
  bool ok = false;
  // rehashed: ok, but the stored text was made with other options; the text to store instead.
  std::optional<std::string> rehashed;
};

// CheckSignIn checks a sign-in's password against the stored text of the account with the name
// given, or, when there is none (stored is null), against a text made once with the same options,
// so that the answer takes as long as a wrong password's and does not tell which names exist; it
// is never ok then. With a right password stored at another cost, rehashed holds a new text made
// with options, to store while the password is at hand.
SignInCheck CheckSignIn(std::string_view password, const std::string* stored,
                        const PasswordOptions& options = {});

}  // namespace web
