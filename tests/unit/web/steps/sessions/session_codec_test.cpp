/*
 * Tests web::SessionCodec, which turns a JSON map of session values into a signed cookie value and
 * back. Decode checks the signature first and the CBOR payload after it, so rows about a bad
 * payload need a valid signature: Signed makes one, and kNotCbor and kCborList carry theirs
 * ready-made. Encode is held to the same depth and UTF-8 rules, which keeps it from issuing a
 * cookie that Decode would refuse for them. SecretWarning and the default cookie options are
 * tested at the end.
 */
#include "web/steps/sessions/session_codec.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "support/error_text.h"
#include "web/steps/sessions/check_session_values.h"

namespace {

using nlohmann::json;
using testing_support::ErrorText;

constexpr std::int64_t kNow = 1700000000;
const std::string kName = "trellis_session";

// Validly signed (key "secret", the name above, T 1700000000) over payloads that are not a
// session: the bytes "not cbor", and the CBOR list [1, 2].
const std::string kNotCbor =
    "MTcwMDAwMDAwMHxibTkwSUdOaWIzST18s4kPIB7yYQ_4daPXu2pvG0NCBMwNipcUQtXYCbkhJh4=";
const std::string kCborList = "MTcwMDAwMDAwMHxnZ0VDfPVvuy4-qTBilHytjZNcauWDyYuYjmsURyuLuWWGAaDF";

web::SessionCodec CodecAt(std::string secret, std::int64_t now) {
  return web::SessionCodec(std::move(secret), [now] { return now; });
}

// Signed is a cookie value for kName that carries the payload bytes, signed with "secret".
std::string Signed(std::string payload) {
  // The result is read with no check for failure, so the payload must be short enough for Encode
  // to accept.
  return web::CookieSigner("secret", [] { return kNow; }).Encode(kName, payload).Value();
}

// Nested is a values map nested `levels` deep, the map itself being the first level.
json Nested(std::size_t levels) {
  // Starts as the innermost list and gains one list around it per round. For 32 the loop runs 30
  // times, which gives 31 lists inside the map. Below 2 the result still has 2 levels.
  json inner = json::array();
  for (std::size_t i = 2; i < levels; ++i) inner = json::array({inner});
  return {{"k", inner}};
}

TEST(SessionCodecTest, RoundTripsValues) {
  // A json::binary value never equals a list of numbers, so its row also shows that a byte string
  // does not come back as a list.
  json cases[] = {
      json::object(),
      {{"text", "hello"},
       {"int", 42},
       {"negative", -7},
       {"float", 1.5},
       {"bool", true},
       {"null", nullptr}},
      {{"_flash", {"first", 2, {{"nested", true}}}}},
      {{"map", {{"inner", {{"deep", {1, 2, 3}}}}}}, {"bytes", json::binary({0, 255, '|'})}},
      {{"unicode", "\u00e9\u4e2d"}, {"", "empty key"}},
      Nested(web::kMaxSessionDepth),
  };
  web::SessionCodec codec = CodecAt("secret", kNow);
  for (const json& values : cases) {
    base::Result<std::string> encoded = codec.Encode(kName, values);
    ASSERT_TRUE(encoded) << encoded.Err().message;
    base::Result<json> got = codec.Decode(kName, *encoded);
    ASSERT_TRUE(got) << "Decode(Encode(" << values.dump() << ")): " << got.Err().message;
    EXPECT_EQ(*got, values) << "Decode(Encode(" << values.dump() << "))";
  }
}

TEST(SessionCodecTest, DecodeFailures) {
  struct {
    std::string label;
    std::string secret;
    // In the depth row one map, 31 one-element lists and an empty list make 33 levels, one over
    // the limit.
    std::string value;
    // Holds just the start of the message, so the parse error may carry any number and position.
    std::string want_error_start;
  } cases[] = {
      {"payload not CBOR", "secret", kNotCbor, "[json.exception.parse_error"},
      {"payload not a map", "secret", kCborList, "cbor: the session values are not a map"},
      {"signed with another key", "another-secret", kNotCbor, "cookie: the value is not valid"},
      {"too long", "secret", std::string(5000, 'A'), "cookie: the value is too long"},
      {"empty secret", "", kNotCbor, "cookie: no CookieSecret is configured"},
      {"text not UTF-8", "secret", Signed("\xa1\x61k\x61\xff"),
       "cbor: a text value is not valid UTF-8"},
      {"key not UTF-8", "secret", Signed("\xa1\x61\xfe\x61v"),
       "cbor: a map key is not valid UTF-8"},
      {"nested too deep", "secret",
       Signed(std::string("\xa1\x61k") + std::string(web::kMaxSessionDepth - 1, '\x81') + "\x80"),
       "cbor: the session values nest deeper than 32 levels"},
  };
  for (const auto& c : cases) {
    base::Result<json> got = CodecAt(c.secret, kNow).Decode(kName, c.value);
    ASSERT_FALSE(got) << c.label << ": decoded " << got->dump();
    EXPECT_EQ(got.Err().message.substr(0, c.want_error_start.size()), c.want_error_start)
        << c.label << ": error " << got.Err().message;
  }
}

TEST(SessionCodecTest, EncodeFailures) {
  struct {
    std::string label;
    std::string secret;
    // The 3000 characters exceed the 2271 payload bytes that fit into a value of 4096. The bytes
    // ed a0 80 would encode the surrogate U+D800 and c0 af is an overlong slash, both forbidden in
    // UTF-8.
    json values;
    std::string want_error;
  } cases[] = {
      {"too long", "secret", {{"big", std::string(3000, 'x')}}, "cookie: the value is too long"},
      {"empty secret", "", {{"user", "ann"}}, "cookie: no CookieSecret is configured"},
      {"text not UTF-8", "secret", {{"k", "\xff"}}, "cbor: a text value is not valid UTF-8"},
      {"key not UTF-8", "secret", {{"\xc0\xaf", 1}}, "cbor: a map key is not valid UTF-8"},
      {"text not UTF-8 in a flash list",
       "secret",
       {{"_flash", {"ok", "\xed\xa0\x80"}}},
       "cbor: a text value is not valid UTF-8"},
      {"nested too deep", "secret", Nested(web::kMaxSessionDepth + 1),
       "cbor: the session values nest deeper than 32 levels"},
  };
  for (const auto& c : cases) {
    base::Result<std::string> got = CodecAt(c.secret, kNow).Encode(kName, c.values);
    // The message prints the label and not values.dump(), which throws on strings that are not
    // UTF-8.
    EXPECT_EQ(ErrorText(got), c.want_error) << c.label << ": Encode error";
  }
}

TEST(SessionCodecTest, SecretWarning) {
  struct {
    // Only the length in bytes decides: 31 still warns, 32 is enough, and an empty secret gets a
    // text of its own.
    std::string secret;
    std::optional<std::string> want;
  } cases[] = {
      {"", "sessions: CookieSecret is empty, so session cookies are neither accepted nor issued"},
      {"short",
       "sessions: CookieSecret is only 5 bytes long; anyone who guesses it can forge sessions, so "
       "use at least 32 random bytes"},
      {std::string(31, 'k'),
       "sessions: CookieSecret is only 31 bytes long; anyone who guesses it can forge sessions, "
       "so use at least 32 random bytes"},
      {std::string(32, 'k'), std::nullopt},
      {std::string(100, 'k'), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(web::SecretWarning(c.secret), c.want)
        << "SecretWarning of " << c.secret.size() << " bytes";
  }
}

TEST(SessionCodecTest, DefaultOptions) {
  // Designated initializers must follow the order in which CookieOptions declares its members. The
  // max_age is 30 * 24 * 60 * 60 seconds, which is 30 days.
  web::CookieOptions want{
      .path = "/", .domain = "", .max_age = 2592000, .secure = false, .http_only = false};
  EXPECT_EQ(CodecAt("secret", kNow).DefaultOptions(), want);
}

}  // namespace
