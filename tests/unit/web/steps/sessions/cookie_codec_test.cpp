/*
 * Pins down the signed cookie value that web::CookieCodec writes and reads, with key and clock
 * fixed for each case. Encode is compared with values signed elsewhere, so a format change that
 * Encode and Decode share still shows up. Decode runs through a table of altered, expired, forged
 * and malformed values, where a refused value must also leave the payload empty. Two round trips
 * cover the longest value and arbitrary bytes.
 */
#include "web/steps/sessions/cookie_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Has to match the T inside kHello, or Encode no longer reproduces that text.
constexpr std::int64_t kSignedAt = 1700000000;
constexpr std::int64_t kMaxAge = web::CookieCodec::kMaxAge;
const std::string kName = "trellis_session";

// Signed independently of the codec: key "secret", the name above, T 1700000000, payload "hello".
const std::string kHello =
    "MTcwMDAwMDAwMHxhR1ZzYkc4PXzxUGpctlfl5VW_xfaLzY0rB1S2njcvIyjcUgvaNgOuhg==";
// The same with an empty key.
const std::string kHelloEmptyKey =
    "MTcwMDAwMDAwMHxhR1ZzYkc4PXx68zUPRGSbF62eoaPQ4qVz0gzVzbHv8GUxldiVUM2nJw==";
// Key "secret", validly signed, but T is "17e8".
const std::string kBadTimestamp =
    "MTdlOHxhR1ZzYkc4PXx8RKTTNnHYvNzTWZHjFKyXdA6UDwPy-878kkICVWUxzQ==";

// The lambda holds its own copy of now, so the clock outlives this call and gives one fixed time
// to each Encode and Decode.
web::CookieCodec CodecAt(std::string key, std::int64_t now) {
  return web::CookieCodec(std::move(key), [now] { return now; });
}

// Altered returns the value with the character at i replaced by another base64 character.
std::string Altered(std::string value, std::size_t i) {
  // Swaps in A, or B where an A already stands, so the character always changes but stays in the
  // alphabet. The value still decodes as base64, and the failure has to come from a later check.
  value[i] = value[i] == 'A' ? 'B' : 'A';
  return value;
}

TEST(CookieCodecTest, EncodeWritesSignedValue) {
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
    web::CodecResult got = CodecAt(c.key, kSignedAt).Encode(kName, "hello");
    EXPECT_EQ(got.error, c.want_error) << "key " << c.key;
    EXPECT_EQ(got.value, c.want) << "Encode(" << kName << ", hello) with key \"" << c.key << "\"";
  }
}

TEST(CookieCodecTest, EncodeLimitsLength) {
  // 2271 payload bytes give a value of exactly 4096 bytes; one more byte gives 4104.
  struct {
    // The sizes add up as T of 10 digits, two separators, the payload in base64 and a 32-byte MAC.
    // For 2271 that is 10 + 2 + 3028 + 32 = 3072 bytes, and base64 of those is 4096 characters.
    // For 2272 the inner base64 grows to 3032, giving 3076 bytes and 4104 characters.
    std::size_t payload_size;
    std::string want_error;
  } cases[] = {
      {2271, ""},
      {2272, "cookie: the value is too long"},
  };
  web::CookieCodec codec = CodecAt("secret", kSignedAt);
  for (const auto& c : cases) {
    std::string payload(c.payload_size, 'x');
    web::CodecResult got = codec.Encode(kName, payload);
    EXPECT_EQ(got.error, c.want_error) << "Encode of " << c.payload_size << " bytes";
    if (!got.Ok()) continue;
    EXPECT_EQ(got.value.size(), web::CookieCodec::kMaxLength);
    web::CodecResult back = codec.Decode(kName, got.value);
    EXPECT_EQ(back.error, "");
    EXPECT_EQ(back.value, payload) << "a value of exactly 4096 bytes decodes";
  }
}

TEST(CookieCodecTest, Decode) {
  struct {
    std::string label;
    // The forged row carries a MAC that is right for the empty key, so only a check of the key
    // itself can refuse it.
    std::string key;
    std::string name;
    // Age is now minus T. The 30 days are 2592000 seconds, so a clock at 1702592000 still accepts
    // the value and one second more makes it expired. A clock behind T gives a negative age, which
    // is accepted too.
    std::int64_t now;
    std::string value;
    std::string want_payload;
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
    web::CodecResult got = CodecAt(c.key, c.now).Decode(c.name, c.value);
    EXPECT_EQ(got.error, c.want_error)
        << c.label << ": Decode(" << c.name << ", " << c.value << ") error";
    EXPECT_EQ(got.value, c.want_payload) << c.label;
  }
}

TEST(CookieCodecTest, RoundTripsBinaryPayload) {
  std::string payload;
  for (int i = 0; i < 256; ++i) payload.push_back(static_cast<char>(i));
  // Separators inside the payload must not disturb the split into T, P and M.
  payload += "|||";
  web::CookieCodec codec = CodecAt("k", kSignedAt);
  web::CodecResult encoded = codec.Encode(kName, payload);
  ASSERT_TRUE(encoded.Ok()) << encoded.error;
  web::CodecResult got = codec.Decode(kName, encoded.value);
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.value, payload);
}

}  // namespace
