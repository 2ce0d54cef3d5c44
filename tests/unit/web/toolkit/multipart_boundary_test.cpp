/*
 * Runs Content-Type values through MultipartBoundary and checks either the boundary it gives or
 * the code of its refusal. The two codes keep two questions apart: 415 when the type is not
 * multipart/form-data, and 400 when it is but the boundary is missing, repeated or malformed.
 */
#include "web/toolkit/multipart_boundary.h"

#include <gtest/gtest.h>

#include <string>

namespace web {
namespace {

TEST(MultipartBoundary, Table) {
  // Seventy characters is the longest boundary accepted; the row that adds one more "b" makes 71
  // and wants 400.
  const std::string seventy(70, 'b');
  // Quotes around a boundary are not part of it, and they allow blanks and colons inside, though
  // not a blank at the end.
  struct {
    std::string content_type;
    std::string want;  // the boundary, when want_code is 0
    int want_code;
  } cases[] = {
      {"multipart/form-data; boundary=abc", "abc", 0},
      {"multipart/form-data; boundary=\"abc\"", "abc", 0},
      {"Multipart/Form-Data ; BOUNDARY = abc ; charset=utf-8", "abc", 0},
      {"multipart/form-data; boundary=\"a b:c'()+_,-./=?\"", "a b:c'()+_,-./=?", 0},
      {"multipart/form-data; boundary=----WebKitFormBoundary7MA4YWxkTrZu0gW",
       "----WebKitFormBoundary7MA4YWxkTrZu0gW", 0},
      {"multipart/form-data; boundary=" + seventy, seventy, 0},
      {"multipart/form-data; boundary=" + seventy + "b", "", 400},
      {"multipart/form-data; boundary=\"\"", "", 400},
      {"multipart/form-data; boundary=\"ends in space \"", "", 400},
      {"multipart/form-data; boundary=\"a\\\"b\"", "", 400},
      {"multipart/form-data; boundary=\"caf\xc3\xa9\"", "", 400},
      {"multipart/form-data", "", 400},
      {"multipart/form-data; charset=utf-8", "", 400},
      {"multipart/form-data; boundary=a; boundary=b", "", 400},
      {"multipart/form-data; boundary=\"abc", "", 400},
      {"multipart/form-data; boundary=", "", 400},
      {"multipart/form-data-x; boundary=abc", "", 415},
      {"multipart/mixed; boundary=abc", "", 415},
      {"application/x-www-form-urlencoded", "", 415},
      {"", "", 415},
  };
  for (const auto& c : cases) {
    base::Result<std::string> got = MultipartBoundary(c.content_type);
    if (c.want_code == 0) {
      // The && keeps *got from being read when the result is an error.
      EXPECT_TRUE(got.Ok() && *got == c.want)
          << "MultipartBoundary(" << c.content_type << ") = " << (got ? *got : got.Err().message)
          << "; want " << c.want;
    } else {
      EXPECT_TRUE(!got.Ok() && got.Err().code == c.want_code)
          << "MultipartBoundary(" << c.content_type << ") = " << (got ? *got : got.Err().message)
          << "; want code " << c.want_code;
    }
  }
}

}  // namespace
}  // namespace web
