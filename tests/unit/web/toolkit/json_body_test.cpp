// JSON request bodies.
#include "web/toolkit/json_body.h"

#include <gtest/gtest.h>

#include <string>

#include "support/response_recorder.h"
#include "unit/web/toolkit/string_body.h"

namespace {

using testing_support::MakeRequest;
using toolkit_testing::StringBody;

// Nested(2) is "[[]]". The result has no blanks and dumps as itself, so it can serve as both the
// body and the wanted text.
std::string Nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ReadJson, ValueOrTheRefusal) {
  struct Case {
    std::string name;
    std::string body;
    bool breaks_off;
    std::string want;  // the value as dumped, or the error's message
    int want_code;     // 0 for a value
  };
  // With its two quotes the text is 71,682 bytes, well under the limit used below.
  const std::string big_text = "\"" + std::string(70 * 1024, 'j') + "\"";
  // Bytes are counted from 1, and a body that ends too soon is reported one past its end: the 11
  // bytes of {"a": [1, 2 give byte 12. "name=Ann" fails at byte 2 because "n" could still begin
  // null. Half a million levels take 1,000,000 bytes, less than the limit of 1,048,576, so that
  // row is refused for its depth and not for its size. A number too large is an error, while one
  // too small to hold becomes 0.0. The last row's text is complete JSON, yet it is refused because
  // the body never reached its end.
  const Case cases[] = {
      {"an object", R"({"a": [1, 2.5, "x"], "b": null})", false, R"({"a":[1,2.5,"x"],"b":null})",
       0},
      {"a scalar", " 42 ", false, "42", 0},
      {"a text with escapes", R"("caf\u00e9 \ud83d\ude00")", false,
       "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", 0},
      {"70 KiB of text", big_text, false, big_text, 0},
      {"nested to the limit", Nested(128), false, Nested(128), 0},
      {"empty", "", false, "The request body is empty; JSON was expected.", 400},
      {"blanks only", " \r\n", false, "The request body is not JSON (at byte 4).", 400},
      {"not JSON", "name=Ann", false, "The request body is not JSON (at byte 2).", 400},
      {"incomplete", R"({"a": [1, 2)", false, "The request body is not JSON (at byte 12).", 400},
      {"trailing bytes", "{} {}", false, "The request body is not JSON (at byte 4).", 400},
      {"invalid UTF-8", "\"caf\xE9\"", false, "The request body is not JSON (at byte 6).", 400},
      {"a lone surrogate", R"("\ud83d")", false, "The request body is not JSON (at byte 8).", 400},
      {"a number beyond a double", R"({"n": 1e400})", false,
       "The request body holds a number too large to read.", 400},
      {"an integer of 400 digits", std::string(400, '9'), false,
       "The request body holds a number too large to read.", 400},
      {"a number below a double's least", "1e-400", false, "0.0", 0},
      {"nested one too deep", Nested(129), false, "The JSON body nests deeper than 128 levels.",
       400},
      {"nested half a million deep", Nested(500000), false,
       "The JSON body nests deeper than 128 levels.", 400},
      {"over the limit", "[" + std::string(2 << 20, ' ') + "]", false,
       "The request body is longer than 1048576 bytes.", 413},
      {"broken off", R"({"a": 1})", true, "The request body broke off before its end.", 400},
  };
  for (const Case& c : cases) {
    StringBody source(c.body, c.breaks_off);
    // The header is needed in every row: without a JSON type the answer would be 415 before the
    // text was looked at.
    web::Request req = MakeRequest("POST", "/json", {{"Content-Type", "application/json"}});
    req.SetBodySource(&source);
    // The limit is given outright because one row's message quotes it as 1048576.
    const base::Result<nlohmann::json> got = web::ReadJson(req, {.body_limit = 1 << 20});
    if (c.want_code == 0) {
      ASSERT_TRUE(got.Ok()) << c.name << ": ReadJson = " << got.Err().message << "; want "
                            << c.want;
      // The dumped text is compared, so blanks in the body do not matter, while the difference
      // between 0 and 0.0 does.
      EXPECT_EQ(got->dump(), c.want) << c.name << ": ReadJson";
      continue;
    }
    ASSERT_FALSE(got.Ok()) << c.name << ": ReadJson = " << got->dump().substr(0, 80)
                           << "; want an error";
    // Compares message and code together. The extra parentheses are needed because the
    // preprocessor would otherwise split the macro's arguments at the comma inside the braces.
    EXPECT_EQ(got.Err(), (base::Error{c.want, c.want_code}))
        << c.name << ": ReadJson = " << got.Err().message << " (" << got.Err().code << ")";
  }
}

TEST(ReadJson, DepthLimitIsAnOption) {
  // Ten levels are far below the 128 allowed in the table above, so only the option of 5 can cause
  // the refusal.
  StringBody source(Nested(10));
  web::Request req = MakeRequest("POST", "/json", {{"Content-Type", "application/json"}});
  req.SetBodySource(&source);
  const base::Result<nlohmann::json> got = web::ReadJson(req, {.json_depth_limit = 5});
  ASSERT_FALSE(got.Ok()) << "ReadJson(10 levels, limit 5) = " << got->dump();
  EXPECT_EQ(got.Err().message, "The JSON body nests deeper than 5 levels.");
}

// A body is read as JSON only when its sender says it is: a form of another site can post
// JSON-looking text, but only as text/plain or a form type.
TEST(ReadJson, OnlyJsonMediaTypes) {
  struct Case {
    std::string content_type;  // "" for none
    bool accepted;
  };
  // Case, surrounding blanks and parameters after ";" do not count, but the rest must match as a
  // whole. "application/jsonp" would get past a comparison of beginnings, and "text/plain;
  // a=application/json" past a search through the entire header. The ending "+json" is accepted
  // only under application/, so "text/x+json" is refused.
  const Case cases[] = {
      {"application/json", true},
      {"Application/JSON; charset=utf-8", true},
      {" application/json ", true},
      {"application/problem+json", true},
      {"application/vnd.api+json; ext=bulk", true},
      {"", false},
      {"text/plain", false},
      {"text/plain; a=application/json", false},
      {"application/x-www-form-urlencoded", false},
      {"multipart/form-data; boundary=x", false},
      {"text/json+xml", false},
      {"application/jsonp", false},
      {"text/x+json", false},
  };
  for (const Case& c : cases) {
    StringBody source(R"({"a": 1})");
    // An empty type means that the header is not sent at all, which is not the same as a header
    // with an empty value.
    web::Request req = c.content_type.empty()
                           ? MakeRequest("POST", "/json")
                           : MakeRequest("POST", "/json", {{"Content-Type", c.content_type}});
    req.SetBodySource(&source);
    const base::Result<nlohmann::json> got = web::ReadJson(req);
    if (c.accepted) {
      EXPECT_TRUE(got.Ok()) << "Content-Type " << c.content_type << ": " << got.Err().message;
      continue;
    }
    ASSERT_FALSE(got.Ok()) << "Content-Type " << c.content_type << ": read as JSON";
    EXPECT_EQ(got.Err(), (base::Error{"The request body is not sent as application/json.", 415}))
        << "Content-Type " << c.content_type;
    // The type is judged before the body is touched, so a refused request costs no reading.
    EXPECT_EQ(source.reads, 0) << "Content-Type " << c.content_type << ": the body was read";
  }
}

}  // namespace
