/*
 * Tests web::CookieSigner, which puts a time, a payload and a MAC into one cookie value and takes
 * them out again, reporting failure through base::Result. The expected strings are the same as in
 * the CookieCodec tests, so the two classes have to agree on the format and the error texts.
 * SignerAt fixes key and clock for each case, while ErrorText and ValueOf flatten a result so that
 * one table can hold successes and failures.
 */
#include "web/steps/sessions/cookie_signer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/error_text.h"

namespace {

using testing_support::ErrorText;

constexpr std::int64_t kSignedAt = 1700000000;
// Read from the class, so the two expiry rows in Decode stay on either side of the limit if it
// changes.
constexpr std::int64_t kMaxAge = web::CookieSigner::kMaxAge;
const std::string kName = "trellis_session";

// Signed independently of the signer: key "secret", the name above, T 1700000000, payload "hello".
const std::string kHello =
    "MTcwMDAwMDAwMHxhR1ZzYkc4PXzxUGpctlfl5VW_xfaLzY0rB1S2njcvIyjcUgvaNgOuhg==";
// The same with an empty key.
const std::string kHelloEmptyKey =
    "MTcwMDAwMDAwMHxhR1ZzYkc4PXx68zUPRGSbF62eoaPQ4qVz0gzVzbHv8GUxldiVUM2nJw==";
// Key "secret", validly signed, but T is "17e8".
const std::string kBadTimestamp =
    "MTdlOHxhR1ZzYkc4PXx8RKTTNnHYvNzTWZHjFKyXdA6UDwPy-878kkICVWUxzQ==";

web::CookieSigner SignerAt(std::string key, std::int64_t now) {
  return web::CookieSigner(std::move(key), [now] { return now; });
}

// ValueOf is the value of a successful result and "" for a failed one.
std::string ValueOf(const base::Result<std::string>& result) { return result ? *result : ""; }

// Altered returns the value with the character at i replaced by another base64 character.
std::string Altered(std::string value, std::size_t i) {
  value[i] = value[i] == 'A' ? 'B' : 'A';
  return value;
}

TEST(CookieSignerTest, EncodeWritesSignedValue) {
  struct {
    std::string key;
    std::string want;
    std::string want_error;
  } cases[] = {
      {"secret", kHello, ""},
      // Anyone can compute a MAC under the empty key.
      {"", "", "cookie: no CookieSecret is configured"},
  };
  for (const auto& c : cases) {
    base::Result<std::string> got = SignerAt(c.key, kSignedAt).Encode(kName, "hello");
    EXPECT_EQ(ErrorText(got), c.want_error) << "key " << c.key;
    EXPECT_EQ(ValueOf(got), c.want)
        << "Encode(" << kName << ", hello) with key \"" << c.key << "\"";
  }
}

TEST(CookieSignerTest, EncodeLimitsLength) {
  // 2271 payload bytes give a value of exactly 4096 bytes; one more byte gives 4104.
  struct {
    // A base64 group holds 3 bytes, so 2271 = 757 * 3 fills its last group. Byte 2272 opens a new
    // group of 4 characters, and the outer encoding needs two more groups for those, which makes 8
    // characters.
    std::size_t payload_size;
    std::string want_error;
  } cases[] = {
      {2271, ""},
      {2272, "cookie: the value is too long"},
  };
  web::CookieSigner signer = SignerAt("secret", kSignedAt);
  for (const auto& c : cases) {
    std::string payload(c.payload_size, 'x');
    base::Result<std::string> got = signer.Encode(kName, payload);
    EXPECT_EQ(ErrorText(got), c.want_error) << "Encode of " << c.payload_size << " bytes";
    // A failed result has no value, so got-> and *got below are reached only for the size that
    // fits.
    if (!got) continue;
    EXPECT_EQ(got->size(), web::CookieSigner::kMaxLength);
    base::Result<std::string> back = signer.Decode(kName, *got);
    EXPECT_EQ(ErrorText(back), "");
    EXPECT_EQ(ValueOf(back), payload) << "a value of exactly 4096 bytes decodes";
  }
}

TEST(CookieSignerTest, Decode) {
  struct {
    std::string label;
    std::string key;
    // Decoding under another name must fail although key and value match: the name is part of what
    // is signed, so a value cannot be moved between cookies.
    std::string name;
    std::int64_t now;
    // The altered places follow from 4 characters carrying 3 bytes. Index 2 lies in the 10 digits
    // of T, index 18 falls on byte 13, inside P (bytes 11 to 18), and index 40 on byte 30, inside
    // M, which starts at byte 20.
    std::string value;
    std::string want_payload;
    // Offsets in base64 errors count from 0: the + in "ab+/" is byte 2, and the 72-character
    // kHello without its two = ends at byte 70.
    std::string want_error;
  } cases[] = {
      {"round trip", "secret", kName, kSignedAt, kHello, "hello", ""},
      {"forged with the empty key", "", kName, kSignedAt, kHelloEmptyKey, "",
       "cookie: no CookieSecret is configured"},
      {"empty key, value of another key", "", kName, kSignedAt, kHello, "",
       "cookie: no CookieSecret is configured"},
      {"other key", "other", kName, kSignedAt, kHello, "", "cookie: the value is not valid"},
      {"altered in T", "secret", kName, kSignedAt, Altered(kHello, 2), "",
       "cookie: the value is not valid"},
      {"altered in P", "secret", kName, kSignedAt, Altered(kHello, 18), "",
       "cookie: the value is not valid"},
      {"altered in M", "secret", kName, kSignedAt, Altered(kHello, 40), "",
       "cookie: the value is not valid"},
      {"other cookie name", "secret", "other", kSignedAt, kHello, "",
       "cookie: the value is not valid"},
      {"30 days old", "secret", kName, kSignedAt + kMaxAge, kHello, "hello", ""},
      {"30 days and 1 second old", "secret", kName, kSignedAt + kMaxAge + 1, kHello, "",
       "cookie: expired timestamp"},
      {"from the future", "secret", kName, kSignedAt - 100000, kHello, "hello", ""},
      {"T not a number", "secret", kName, kSignedAt, kBadTimestamp, "",
       "cookie: invalid timestamp"},
      {"over 4096 bytes", "secret", kName, kSignedAt, std::string(4097, 'A'), "",
       "cookie: the value is too long"},
      {"no separators", "secret", kName, kSignedAt, "YWJj", "", "cookie: the value is not valid"},
      {"one separator", "secret", kName, kSignedAt, "YXxi", "", "cookie: the value is not valid"},
      {"standard alphabet", "secret", kName, kSignedAt, "ab+/", "",
       "base64: invalid input at byte 2"},
      {"padding missing", "secret", kName, kSignedAt, kHello.substr(0, kHello.size() - 2), "",
       "base64: invalid input at byte 70"},
      {"empty", "secret", kName, kSignedAt, "", "", "cookie: the value is not valid"},
  };
  for (const auto& c : cases) {
    // Length is checked before base64: 4097 characters cannot be whole groups of 4, yet the error
    // expected for them is the one about length.
    base::Result<std::string> got = SignerAt(c.key, c.now).Decode(c.name, c.value);
    EXPECT_EQ(ErrorText(got), c.want_error)
        << c.label << ": Decode(" << c.name << ", " << c.value << ") error";
    EXPECT_EQ(ValueOf(got), c.want_payload) << c.label;
  }
}

TEST(CookieSignerTest, RoundTripsBinaryPayload) {
  std::string payload;
  for (int i = 0; i < 256; ++i) payload.push_back(static_cast<char>(i));
  payload += "|||";
  web::CookieSigner signer = SignerAt("k", kSignedAt);
  base::Result<std::string> encoded = signer.Encode(kName, payload);
  // ASSERT ends the test here, before *encoded would read a failed result.
  ASSERT_TRUE(encoded) << encoded.Err().message;
  base::Result<std::string> got = signer.Decode(kName, *encoded);
  EXPECT_EQ(ErrorText(got), "");
  EXPECT_EQ(ValueOf(got), payload);
}

}  // namespace
