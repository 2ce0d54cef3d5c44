// Decoding of form bodies.
#include "examples/guestbook/form_values.h"

#include <gtest/gtest.h>

namespace {

using guestbook::FormValues;

// Each case reads one field back, so a rejected body shows only as an empty value. Asking for
// message after a bad author proves that one malformed escape empties the whole form, not just its
// own field.
TEST(FormValues, Parse) {
  struct Case {
    std::string body;
    std::string name;
    std::string want;
  };
  // Raw bytes such as C3 AB, a lone E9 or a blank come back unchanged because Parse escapes them
  // before decoding. An escaped plus, %2B, stays a plus, while a bare one turns into a blank.
  const Case cases[] = {
      {"author=Ann&message=Hi", "author", "Ann"},
      {"author=Ann&message=Hi", "message", "Hi"},
      {"message=Hello+world%21", "message", "Hello world!"},
      {"message=a%2Bb%3Dc%26d", "message", "a+b=c&d"},
      {"message=%E2%9C%93", "message", "\xE2\x9C\x93"},
      {"message=line%0D%0Abreak", "message", "line\r\nbreak"},
      {"author=first&author=second", "author", "first"},
      {"author", "author", ""},
      {"author=", "author", ""},
      {"", "author", ""},
      {"author=Ann", "message", ""},
      {"author=%zz", "author", ""},
      {"author=%zz&message=Hi", "message", ""},
      {"author=Zo\xC3\xAB&message=hi there", "author", "Zo\xC3\xAB"},
      {"author=Zo\xC3\xAB&message=hi there", "message", "hi there"},
      {"message=caf\xE9", "message", "caf\xE9"},
      {"message=<b>\"x\"</b>#{}|\\^`[]", "message", "<b>\"x\"</b>#{}|\\^`[]"},
      {"message=tab\there\r\n", "message", "tab\there\r\n"},
      {"message=100%25", "message", "100%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormValues::Parse(c.body).Get(c.name), c.want)
        << "Parse(" << c.body << ").Get(" << c.name << ")";
  }
}

}  // namespace
