/*
 * Encodes session values into a signed cookie value and decodes them again, under a clock fixed by
 * the test. Encode and Decode report failure through an error text in their result, so each test
 * reads that text next to the values. A cookie is accepted only with the same secret, and a failed
 * decode yields an empty object in place of partial values.
 */
#include "web/session_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using nlohmann::json;

constexpr std::int64_t kNow = 1700000000;
const std::string kName = "trellis_session";

// Validly signed (key "secret", the name above, T 1700000000) over payloads that are not a
// session: the bytes "not cbor", and the CBOR list [1, 2].
const std::string kNotCbor =
    "MTcwMDAwMDAwMHxibTkwSUdOaWIzST18s4kPIB7yYQ_4daPXu2pvG0NCBMwNipcUQtXYCbkhJh4=";
const std::string kCborList = "MTcwMDAwMDAwMHxnZ0VDfPVvuy4-qTBilHytjZNcauWDyYuYjmsURyuLuWWGAaDF";

// The clock returns the captured time forever, so the age of a cookie does not depend on when the
// test runs.
web::SessionStore StoreAt(std::string secret, std::int64_t now) {
  return web::SessionStore(std::move(secret), [now] { return now; });
}

TEST(SessionStoreTest, RoundTripsValues) {
  // The cases go beyond plain JSON text: raw bytes including 0 and 255, an empty key, null and
  // nested lists must all come back equal.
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
  };
  web::SessionStore store = StoreAt("secret", kNow);
  for (const json& values : cases) {
    web::CodecResult encoded = store.Encode(kName, values);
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
    // Only the start is compared, because the parse error continues with wording that belongs to
    // the JSON library.
    std::string want_error_start;
  } cases[] = {
      {"payload not CBOR", "secret", kNotCbor, "[json.exception.parse_error"},
      {"payload not a map", "secret", kCborList, "cbor: the session values are not a map"},
      {"signed with another key", "", kNotCbor, "cookie: the value is not valid"},
      {"too long", "secret", std::string(5000, 'A'), "cookie: the value is too long"},
  };
  for (const auto& c : cases) {
    // The first and third cases pass the same value under different secrets. Under the wrong one
    // the signature error is reported, not the CBOR error, so the signature is checked before the
    // payload is parsed.
    web::DecodedValues got = StoreAt(c.secret, kNow).Decode(kName, c.value);
    EXPECT_EQ(got.error.substr(0, c.want_error_start.size()), c.want_error_start)
        << c.label << ": error " << got.error;
    // An empty object and not null, so a caller can go on using the values after a failure.
    EXPECT_EQ(got.values, json::object()) << c.label << ": values";
  }
}

TEST(SessionStoreTest, EncodeRefusesTooLongSession) {
  web::SessionStore store = StoreAt("secret", kNow);
  web::CodecResult got = store.Encode(kName, {{"big", std::string(3000, 'x')}});
  EXPECT_EQ(got.error, "cookie: the value is too long");
  // The refusal leaves no truncated value behind that could be sent by mistake.
  EXPECT_EQ(got.value, "");
}

TEST(SessionStoreTest, EmptySecretSigns) {
  web::SessionStore empty = StoreAt("", kNow);
  json values = {{"user", "ann"}};
  web::CodecResult encoded = empty.Encode(kName, values);
  ASSERT_TRUE(encoded.Ok()) << encoded.error;
  EXPECT_EQ(empty.Decode(kName, encoded.value).values, values);
  EXPECT_EQ(StoreAt("secret", kNow).Decode(kName, encoded.value).error,
            "cookie: the value is not valid");
}

TEST(SessionStoreTest, DefaultOptions) {
  // The lifetime is in seconds: 30 days of 86400 seconds make 2592000.
  web::CookieOptions want{
      .path = "/", .domain = "", .max_age = 2592000, .secure = false, .http_only = false};
  EXPECT_EQ(StoreAt("secret", kNow).DefaultOptions(), want);
}

}  // namespace
