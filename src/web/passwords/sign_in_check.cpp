#include "web/passwords/sign_in_check.h"

#include <mutex>
#include <utility>
#include <vector>

#include "web/passwords/password_check.h"
#include "web/passwords/password_hash.h"

namespace web {
namespace {

// Nobody is a stored text of the options' cost that no account's password matches, made on first
// use for each cost. The hash is made outside the lock: in a connection's fiber it lets the
// thread serve other connections meanwhile, one of which may come here too.
std::string Nobody(const PasswordOptions& options) {
  static std::mutex lock;
  static std::vector<std::pair<PasswordOptions, std::string>> made;
  const auto find = [&]() -> const std::string* {
    for (const auto& [cost, text] : made) {
      if (cost.passes == options.passes && cost.memory_bytes == options.memory_bytes) return &text;
    }
    return nullptr;
  };
  {
    const std::lock_guard<std::mutex> held(lock);
    if (const std::string* text = find()) return *text;
  }
  // A text that cannot be made is no Argon2 one, which checks as never ok, if sooner.
  const base::Result<std::string> text = HashPassword("nobody", options);
  const std::lock_guard<std::mutex> held(lock);
  if (const std::string* first = find()) return *first;
  return made.emplace_back(options, text ? *text : std::string()).second;
}

}  // namespace

SignInCheck CheckSignIn(std::string_view password, const std::string* stored,
                        const PasswordOptions& options) {
  const PasswordCheck check =
      CheckPassword(password, stored != nullptr ? *stored : Nobody(options), options);
  if (stored == nullptr || !check.ok) return {};
  SignInCheck answer{.ok = true, .rehashed = std::nullopt};
  if (check.needs_rehash) {
    if (base::Result<std::string> rehashed = HashPassword(password, options)) {
      answer.rehashed = std::move(*rehashed);
    }
  }
  return answer;
}

}  // namespace web
