/*
 * Runs web::EncodeBase64Url over a table of byte strings and compares each result, padding
 * included, with the expected text.
 */
#include "web/steps/sessions/base64_url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Base64UrlTest, EncodeBase64Url) {
  struct {
    // The row of NUL bytes passes the length 3 to std::string, since a bare literal would end at
    // its first NUL.
    std::string bytes;
    std::string want;
  } cases[] = {
      // RFC 4648 section 10.
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      // The two characters the URL-safe alphabet changes.
      {"\xfb\xff", "-_8="},
      {std::string("\0\0\0", 3), "AAAA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(web::EncodeBase64Url(c.bytes), c.want) << "EncodeBase64Url(" << c.bytes << ")";
  }
}

}  // namespace
