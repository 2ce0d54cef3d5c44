// A sign-in's check: a right password only, an unknown name never, and a new text for a password
// stored at another cost.
#include "web/passwords/sign_in_check.h"

#include <gtest/gtest.h>

#include <string>

#include "web/passwords/password_check.h"
#include "web/passwords/password_hash.h"

namespace {

// The least Argon2id allows, and a costlier one: fast enough for a table of checks.
constexpr web::PasswordOptions kCheap{.passes = 1, .memory_bytes = 8 << 10};
constexpr web::PasswordOptions kDearer{.passes = 2, .memory_bytes = 16 << 10};

TEST(CheckSignIn, OkForTheRightPasswordOfAnAccountOnly) {
  const std::string stored = web::HashPassword("correct horse", kCheap).Value();
  const std::string nobody = "nobody";  // the password of the unknown names' text
  const struct {
    std::string label, password;
    const std::string* stored;
    bool want_ok;
  } cases[] = {
      {"the right password", "correct horse", &stored, true},
      {"a wrong password", "correct horsf", &stored, false},
      {"no such account", "correct horse", nullptr, false},
      {"no such account, with the stand-in's own password", nobody, nullptr, false},
      {"no such account, no password", "", nullptr, false},
  };
  for (const auto& c : cases) {
    const web::SignInCheck check = web::CheckSignIn(c.password, c.stored, kCheap);
    EXPECT_EQ(check.ok, c.want_ok) << c.label;
    EXPECT_FALSE(check.rehashed) << c.label << ": stored at today's cost";
  }
}

TEST(CheckSignIn, GivesANewTextForAPasswordStoredAtAnotherCost) {
  const std::string stored = web::HashPassword("correct horse", kCheap).Value();
  web::SignInCheck check = web::CheckSignIn("correct horse", &stored, kDearer);
  ASSERT_TRUE(check.ok);
  ASSERT_TRUE(check.rehashed);
  EXPECT_NE(*check.rehashed, stored);
  const web::PasswordCheck again = web::CheckPassword("correct horse", *check.rehashed, kDearer);
  EXPECT_TRUE(again.ok);
  EXPECT_FALSE(again.needs_rehash);
  // A wrong password stored at another cost gets no new text.
  check = web::CheckSignIn("correct horsf", &stored, kDearer);
  EXPECT_FALSE(check.ok);
  EXPECT_FALSE(check.rehashed);
}

}  // namespace
