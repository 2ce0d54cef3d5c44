/*
 * Checks how web::SessionStore turns session values into a signed cookie value and back. Encode
 * and Decode report trouble through an error string in their result, and the tests pair each error
 * with an empty value or an empty JSON object. Values pass the same UTF-8 and depth checks in both
 * directions, so payloads that Encode would refuse are signed by a helper to reach Decode. The
 * remaining tests cover the warning about weak secrets and the default cookie options.
 */
#include "web/steps/sessions/session_store.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "web/steps/sessions/check_session_values.h"

namespace {

using nlohmann::json;

// Signing and checking use the same moment, so no cookie made here is too old when it is decoded.
constexpr std::int64_t kNow = 1700000000;
const std::string kName = "trellis_session";

// Validly signed (key "secret", the name above, T 1700000000) over payloads that are not a
// session: the bytes "not cbor", and the CBOR list [1, 2].
const std::string kNotCbor =
    "MTcwMDAwMDAwMHxibTkwSUdOaWIzST18s4kPIB7yYQ_4daPXu2pvG0NCBMwNipcUQtXYCbkhJh4=";
const std::string kCborList = "MTcwMDAwMDAwMHxnZ0VDfPVvuy4-qTBilHytjZNcauWDyYuYjmsURyuLuWWGAaDF";

web::SessionStore StoreAt(std::string secret, std::int64_t now) {
  // The clock captures now by value, so the store can go on using it after StoreAt has returned.
  return web::SessionStore(std::move(secret), [now] { return now; });
}

// Signed is a cookie value for kName that carries the payload bytes, signed with "secret".
std::string Signed(std::string payload) {
  // Uses CookieCodec directly, which signs the bytes as they are. Going through
  // SessionStore::Encode would reject the payloads that the decoding cases need.
  return web::CookieCodec("secret", [] { return kNow; }).Encode(kName, payload).value;
}

// Nested is a values map nested `levels` deep, the map itself being the first level.
json Nested(std::size_t levels) {
  json inner = json::array();
  // The map and the innermost empty array are levels 1 and 2, so the loop starts at 2 and adds one
  // array per further level. For 2 levels it does not run and gives {"k": []}; for 4 it runs twice
  // and gives {"k": [[[]]]}. Asking for fewer than 2 still gives 2.
  for (std::size_t i = 2; i < levels; ++i) inner = json::array({inner});
  return {{"k", inner}};
}

TEST(SessionStoreTest, RoundTripsValues) {
  // Covers types that a conversion could lose, such as null, binary data with a zero byte, an
  // empty key and a list of mixed types. The last entry sits exactly at the depth limit, which
  // must still be accepted.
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
  web::SessionStore store = StoreAt("secret", kNow);
  for (const json& values : cases) {
    web::CodecResult encoded = store.Encode(kName, values);
    // Stops the test on a failed encode, since decoding the empty value would only add a
    // misleading second failure.
    ASSERT_TRUE(encoded.Ok()) << encoded.error;
    web::DecodedValues got = store.Decode(kName, encoded.value);
    EXPECT_EQ(got.error, "") << "Decode(Encode(" << values.dump() << "))";
    EXPECT_EQ(got.values, values) << "Decode(Encode(" << values.dump() << "))";
  }
}

TEST(SessionStoreTest, DecodeFailures) {
  struct {
    std::string label;
    std::string secret;
    std::string value;
    // Only the start of the message is given because the text of a CBOR parse error comes from the
    // JSON library and goes on with details.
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
    // The order of the checks shows in the case signed with another key: its payload is not CBOR
    // either, yet the signature error is the one reported, so the bytes are not parsed until the
    // signature has passed.
    web::DecodedValues got = StoreAt(c.secret, kNow).Decode(kName, c.value);
    // substr stops at the end of a shorter string, so a short or empty error gives a plain
    // mismatch and does not throw.
    EXPECT_EQ(got.error.substr(0, c.want_error_start.size()), c.want_error_start)
        << c.label << ": error " << got.error;
    // A failed decode gives an empty object and no part of the payload, so a caller can use the
    // values without looking at the error first.
    EXPECT_EQ(got.values, json::object()) << c.label << ": values";
  }
}

// Nested(kMaxSessionDepth + 1) is one level beyond the deepest map that RoundTripsValues accepts,
// which pins the limit from both sides. Bad UTF-8 is also found inside a list, not just directly
// under a key.
TEST(SessionStoreTest, EncodeFailures) {
  struct {
    std::string label;
    std::string secret;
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
    web::CodecResult got = StoreAt(c.secret, kNow).Encode(kName, c.values);
    EXPECT_EQ(got.error, c.want_error) << c.label << ": Encode error";
    // The value stays empty on failure, so no partial or unsigned cookie can be picked up by
    // mistake.
    EXPECT_EQ(got.value, "") << c.label << ": Encode value";
  }
}

TEST(SessionStoreTest, SecretWarning) {
  struct {
    std::string secret;
    // No value means no warning. The boundary lies between 31 and 32 bytes. The warning is advice
    // and does not disable the store: the 6-byte "secret" used in the tests above still signs and
    // verifies.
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

TEST(SessionStoreTest, DefaultOptions) {
  // 2592000 seconds are 30 days. The structs are compared whole, so the field not named here,
  // same_site, must have its default as well.
  web::CookieOptions want{
      .path = "/", .domain = "", .max_age = 2592000, .secure = false, .http_only = false};
  EXPECT_EQ(StoreAt("secret", kNow).DefaultOptions(), want);
}

}  // namespace
