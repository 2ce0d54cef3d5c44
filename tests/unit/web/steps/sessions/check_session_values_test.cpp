/*
 * Feeds hand-written CBOR to web::CheckSessionValues and compares the start of the error text with
 * the expected one. The rows cover the type at the top, nesting depth, UTF-8 in keys and texts,
 * and malformed input. NestedLists and NestedMaps build the inputs at the depth limit and one past
 * it, and Bytes turns each string into the byte vector that the check takes.
 */
#include "web/steps/sessions/check_session_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/error_text.h"

namespace {

// Chars of 0x80 and up keep their byte value even where char is signed: the char ff becomes 255.
std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// NestedLists is a map holding lists nested so that there are `levels` containers in all.
std::string NestedLists(std::size_t levels) {
  // Needs levels of at least 2, as levels - 2 is unsigned and would wrap. For 4 this gives one
  // map, two one-element lists and an empty list.
  return "\xa1\x61k" + std::string(levels - 2, '\x81') + "\x80";
}

// NestedMaps is `levels` maps, each the value of the one before.
std::string NestedMaps(std::size_t levels) {
  std::string cbor;
  // Starts at 1 because the closing a0, an empty map, is a level itself: for 3 the loop writes two
  // one-entry maps.
  for (std::size_t i = 1; i < levels; ++i) cbor += "\xa1\x61k";
  return cbor + "\xa0";
}

TEST(CheckSessionValuesTest, Table) {
  struct {
    std::string label;
    std::string cbor;
    std::string want_error_start;  // empty: accepted
  } cases[] = {
      {"empty map", "\xa0", ""},
      {"text and list", "\xa2\x61k\x62\xc3\xa9\x61l\x82\x01\x63\xe4\xb8\xad", ""},
      {"byte string with any bytes", "\xa1\x61k\x42\xff\xfe", ""},
      {"lists as deep as allowed", NestedLists(web::kMaxSessionDepth), ""},
      {"lists one level deeper", NestedLists(web::kMaxSessionDepth + 1),
       "cbor: the session values nest deeper than 32 levels"},
      {"maps as deep as allowed", NestedMaps(web::kMaxSessionDepth), ""},
      {"maps one level deeper", NestedMaps(web::kMaxSessionDepth + 1),
       "cbor: the session values nest deeper than 32 levels"},
      {"text not UTF-8", "\xa1\x61k\x61\xff", "cbor: a text value is not valid UTF-8"},
      {"text in a list not UTF-8", "\xa1\x61k\x82\x61\x61\x62\xc0\xaf",
       "cbor: a text value is not valid UTF-8"},
      {"text of indefinite length not UTF-8", "\xa1\x61k\x7f\x61\xe4\x62\xb8\x41\xff",
       "cbor: a text value is not valid UTF-8"},
      {"key not UTF-8", "\xa1\x61\xfe\x01", "cbor: a map key is not valid UTF-8"},
      {"list at the top", "\x82\x01\x02", "cbor: the session values are not a map"},
      {"text at the top", "\x61z", "cbor: the session values are not a map"},
      {"number at the top", "\x01", "cbor: the session values are not a map"},
      {"empty", "", "[json.exception.parse_error.110]"},
      {"key that is no text", "\xa1\x01\x02", "[json.exception.parse_error.113]"},
      {"cut short", "\xa2\x61k\x01", "[json.exception.parse_error.110]"},
      {"bytes after the map", "\xa0\x01", "[json.exception.parse_error.110]"},
      {"tagged value", "\xa1\x61k\xc1\x01", "[json.exception.parse_error.112]"},
      {"huge declared list", "\xa1\x61k\x9b\x7f\xff\xff\xff\xff\xff\xff\xff",
       "[json.exception.parse_error.110]"},
  };
  for (const auto& c : cases) {
    std::string got = testing_support::ErrorText(web::CheckSessionValues(Bytes(c.cbor)));
    EXPECT_EQ(got.substr(0, c.want_error_start.size()), c.want_error_start)
        << c.label << ": CheckSessionValues = " << got;
    // An empty prefix matches any text, so accepted rows need this second check that there is no
    // error at all.
    if (c.want_error_start.empty()) {
      EXPECT_EQ(got, "") << c.label;
    }
  }
}

}  // namespace
