/*
 * Runs password hashing and checking against each other and against stored texts made elsewhere.
 * HashPassword turns a password into a text that names its own variant, cost and salt, and
 * CheckPassword takes that text back with a password to report a match and whether a new hash is
 * due. The options given to CheckPassword are the cost the stored text is measured against, so a
 * hash made with the cheap options has to be checked with them too where no rehash is expected. A
 * refusal to hash comes back as an error with a code and message, while a stored text that can't
 * be read is just a failed check.
 */
#include "web/passwords/password_hash.h"

#include <gtest/gtest.h>

#include <string>

#include "web/passwords/password_check.h"

namespace {

// The least Argon2id allows: fast enough for a table of hashes.
constexpr web::PasswordOptions kCheap{.passes = 1, .memory_bytes = 8 << 10};

// Stored texts of "correct horse" made elsewhere with other costs and variants.
constexpr std::string_view kArgon2idM8T3 =
    "$argon2id$v=19$m=8192,t=3,p=1$01H8ma5zVJdp7JmKIBo7Ng$8T4RZFmHLIj0AOVYyjpyWLVk+"
    "eTl2Y3NuCR4znc6xFI";
// Memory and passes equal those of the text above and only the variant differs, so a check has to
// take the variant from the text itself.
constexpr std::string_view kArgon2iM8T3 =
    "$argon2i$v=19$m=8192,t=3,p=1$gE2eoDwPhXiCCx8kaedSOA$16LyP7rgkCrI6v2M/vd9C6Vrcr9reFlkmb56k/"
    "mwmbc";
// Its m=65536,t=2,p=1 is the cost HashPassword writes by default, which is why this text alone
// asks for no rehash.
constexpr std::string_view kArgon2idInteractive =
    "$argon2id$v=19$m=65536,t=2,p=1$D67BrplGF6vyXtkNZ5aVsg$91m8KgB7qZLb0E//"
    "YwLlO2DrFjGfLsfTdCj+WME0JWU";

TEST(PasswordHash, ChecksAgainstItsOwnHash) {
  const std::string stored = web::HashPassword("correct horse", kCheap).Value();
  const std::string stored_empty = web::HashPassword("", kCheap).Value();
  // The bound is inclusive: this length still hashes and checks, and one byte more fails.
  const std::string longest(web::kMaxPasswordBytes, 'p');
  const std::string stored_longest = web::HashPassword(longest, kCheap).Value();
  std::string altered = stored;
  // Picks a character that differs from the present one, whatever the random salt made the hash
  // end in; always writing 'A' would sometimes change nothing.
  altered.back() = altered.back() == 'A' ? 'B' : 'A';
  // The NUL case passes length 15 (13 letters, the NUL and an x) so that the string keeps its
  // tail; a check that stopped at the NUL would wrongly accept it.
  struct {
    std::string label;
    std::string password;
    std::string stored;
    bool want_ok;
  } cases[] = {
      {"right password", "correct horse", stored, true},
      {"wrong password", "correct horsf", stored, false},
      {"password cut short", "correct hors", stored, false},
      {"empty password against a real one", "", stored, false},
      {"empty password against its own hash", "", stored_empty, true},
      {"password with a NUL byte", std::string("correct horse\0x", 15), stored, false},
      {"the longest password", longest, stored_longest, true},
      {"one byte too long", longest + "p", stored_longest, false},
      {"hash altered", "correct horse", altered, false},
      {"stored text empty", "correct horse", "", false},
      {"stored text cut short", "correct horse", stored.substr(0, stored.size() / 2), false},
      {"stored text with a NUL after it", "correct horse", stored + std::string(1, '\0'), false},
      {"stored text of another scheme", "correct horse",
       "$2b$12$R9h/cIPz0gi.URNNX3kh2OPST9/PgBkqquzi.Ss7KIUgO2t0jWMUW", false},
      {"stored text over the longest one", "correct horse", stored + std::string(200, 'A'), false},
  };
  for (const auto& c : cases) {
    const web::PasswordCheck check = web::CheckPassword(c.password, c.stored, kCheap);
    EXPECT_EQ(check.ok, c.want_ok) << c.label << ": CheckPassword(...).ok = " << check.ok;
    // Holds for every row: the matching texts have the cost asked for, and a failed check asks for
    // nothing.
    EXPECT_FALSE(check.needs_rehash) << c.label;
  }
}

TEST(PasswordHash, StoredTextsOfOtherCostsCheckAndAskForARehash) {
  struct {
    std::string_view label;
    std::string_view stored;
    bool want_rehash;  // under the default options
  } cases[] = {
      {"Argon2id, 8 MiB, 3 passes", kArgon2idM8T3, true},
      {"Argon2i", kArgon2iM8T3, true},
      {"Argon2id at the default cost", kArgon2idInteractive, false},
  };
  for (const auto& c : cases) {
    // Without options the check measures against the default cost.
    const web::PasswordCheck right = web::CheckPassword("correct horse", c.stored);
    EXPECT_TRUE(right.ok) << c.label;
    EXPECT_EQ(right.needs_rehash, c.want_rehash) << c.label;
    // A wrong password never asks for a rehash: there is no password to rehash.
    const web::PasswordCheck wrong = web::CheckPassword("wrong horse", c.stored);
    EXPECT_FALSE(wrong.ok) << c.label;
    EXPECT_FALSE(wrong.needs_rehash) << c.label;
  }
}

TEST(PasswordHash, StoredTextNamesTheCostAndAFreshSalt) {
  const std::string first = web::HashPassword("correct horse").Value();
  const std::string second = web::HashPassword("correct horse").Value();
  // The m field counts KiB, so 65536 is 64 MiB.
  EXPECT_TRUE(first.starts_with("$argon2id$v=19$m=65536,t=2,p=1$")) << first;
  EXPECT_NE(first, second) << "two hashes of one password share their salt";
  EXPECT_FALSE(web::CheckPassword("correct horse", first).needs_rehash);
  // Under the moderate cost, a text of the default one is due for a rehash.
  EXPECT_TRUE(
      web::CheckPassword("correct horse", first, web::PasswordOptions::Moderate()).needs_rehash);
}

// A password that is too long is the caller's error, 400, and unusable options are the server's,
// 500. The smallest refused password is 4097 bytes, and 1024 bytes of memory is 1 KiB against a
// minimum of 8.
TEST(PasswordHash, RefusesWhatItCannotHash) {
  struct {
    std::string label;
    std::string password;
    web::PasswordOptions options;
    int want_code;
    std::string want_message;
  } cases[] = {
      {"password over the bound", std::string(web::kMaxPasswordBytes + 1, 'p'), kCheap, 400,
       "password: longer than 4096 bytes"},
      {"a megabyte", std::string(1 << 20, 'p'), kCheap, 400, "password: longer than 4096 bytes"},
      {"no pass",
       "pw",
       {.passes = 0, .memory_bytes = 8 << 10},
       500,
       "password: options below Argon2id's minimum (1 pass, 8 KiB)"},
      {"too little memory",
       "pw",
       {.passes = 1, .memory_bytes = 1024},
       500,
       "password: options below Argon2id's minimum (1 pass, 8 KiB)"},
  };
  for (const auto& c : cases) {
    const base::Result<std::string> hashed = web::HashPassword(c.password, c.options);
    // Stops the test on an unexpected success, since the lines after it read an error that
    // wouldn't exist; the hash is dereferenced only in that case.
    ASSERT_FALSE(hashed) << c.label << ": HashPassword gave " << *hashed;
    EXPECT_EQ(hashed.Err().code, c.want_code) << c.label;
    EXPECT_EQ(hashed.Err().message, c.want_message) << c.label;
  }
}

}  // namespace
