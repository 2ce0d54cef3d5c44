// Decoding of query strings and form bodies.
#include "web/forms/form_values.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using web::FormValues;

using Fields = std::vector<std::pair<std::string, std::string>>;

// Copies the fields into plain pairs, keeping their order and duplicates, so that a whole parse
// can be compared with one ==.
Fields FieldsOf(const FormValues& values) {
  Fields fields;
  for (const web::FormField& field : values) fields.emplace_back(field.name, field.value);
  return fields;
}

// The brackets make empty names and values visible: the field parsed from "=v" prints as "{ []=[v]
// }".
std::string Show(const Fields& fields) {
  std::string text = "{";
  for (const auto& [name, value] : fields) text += " [" + name + "]=[" + value + "]";
  return text + " }";
}

TEST(FormValues, ParseKeepsEveryFieldInOrder) {
  struct Case {
    std::string encoded;
    Fields want;
  };
  // Splitting comes before decoding, which is why "a=%2B%26%3D%25" is one field with the value
  // "+&=%". Only the first "=" separates, so "a==b" has the value "=b", and empty pieces between
  // "&" give no field. In "%%41" the first "%" has no digits and stays, then "%41" is decoded,
  // giving "%A". The NUL row passes a length of 2 because a plain literal would end at the NUL.
  const Case cases[] = {
      {"", {}},
      {"&&&", {}},
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"a=1&a=2&a", {{"a", "1"}, {"a", "2"}, {"a", ""}}},
      {"a", {{"a", ""}}},
      {"=v", {{"", "v"}}},
      {"a==b", {{"a", "=b"}}},
      {"&a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
      {"a+b=c+d", {{"a b", "c d"}}},
      {"%61%62=%63", {{"ab", "c"}}},
      {"a=%2B%26%3D%25", {{"a", "+&=%"}}},
      {"a=%2b%2f", {{"a", "+/"}}},
      // A "%" without two hexadecimal digits after it stays, as browsers keep it.
      {"a=%", {{"a", "%"}}},
      {"a=%4", {{"a", "%4"}}},
      {"a=%zz", {{"a", "%zz"}}},
      {"a=%4g", {{"a", "%4g"}}},
      {"a=%%41", {{"a", "%A"}}},
      {"a=100%&b=2", {{"a", "100%"}, {"b", "2"}}},
      {"%=%", {{"%", "%"}}},
      // Bytes arrive as sent: NUL, invalid UTF-8, a lone continuation byte.
      {"a=%00b", {{"a", std::string("\0b", 2)}}},
      {"a=%FF%FE&b=\xC3\x28", {{"a", "\xFF\xFE"}, {"b", "\xC3\x28"}}},
      {"a=%C3%A9%E2%9C%93", {{"a", "\xC3\xA9\xE2\x9C\x93"}}},
      {"a=%80", {{"a", "\x80"}}},
      // ";" is not a separator (it was in HTML 4, never in the current standard).
      {"a=1;b=2", {{"a", "1;b=2"}}},
      {"a=#frag", {{"a", "#frag"}}},
  };
  for (const Case& c : cases) {
    const Fields got = FieldsOf(FormValues::Parse(c.encoded));
    EXPECT_EQ(got, c.want) << "Parse(" << c.encoded << ") = " << Show(got) << "; want "
                           << Show(c.want);
  }
}

// The rows of the guestbook's own parser, which this one replaced: the first value of a name
// counts, and an absent field reads as empty.
TEST(FormValues, GetReturnsTheFirstValue) {
  struct Case {
    std::string body;
    std::string name;
    std::optional<std::string> want;
  };
  // A field that is present without a value reads as an empty string, while an absent one is
  // nullopt; "author" and "" show the two apart. Names are compared with case, so "Author" does
  // not answer for "author".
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
      {"", "author", std::nullopt},
      {"author=Ann", "message", std::nullopt},
      {"Author=Ann", "author", std::nullopt},
      {"author=%zz", "author", "%zz"},
      {"author=%zz&message=Hi", "message", "Hi"},
      {"author=Zo\xC3\xAB&message=hi there", "author", "Zo\xC3\xAB"},
      {"author=Zo\xC3\xAB&message=hi there", "message", "hi there"},
      {"message=caf\xE9", "message", "caf\xE9"},
      {"message=<b>\"x\"</b>#{}|\\^`[]", "message", "<b>\"x\"</b>#{}|\\^`[]"},
      {"message=tab\there\r\n", "message", "tab\there\r\n"},
      {"message=100%25", "message", "100%"},
  };
  for (const Case& c : cases) {
    // The parsed form is a temporary that ends with this statement; got holds a string of its own
    // and stays valid for the checks below.
    const std::optional<std::string> got = FormValues::Parse(c.body).Get(c.name);
    EXPECT_EQ(got, c.want) << "Parse(" << c.body << ").Get(" << c.name
                           << ") = " << got.value_or("nullopt") << "; want "
                           << c.want.value_or("nullopt");
  }
}

TEST(FormValues, AllAndHas) {
  struct Case {
    std::string body;
    std::string name;
    std::vector<std::string> want_all;
    bool want_has;
  };
  // Names are matched after decoding, so "t%61g" counts as "tag". A bare "tag" adds an empty value
  // to All and is enough for Has.
  const Case cases[] = {
      {"tag=a&x=1&tag=b&tag", "tag", {"a", "b", ""}, true},
      {"tag=a", "x", {}, false},
      {"x", "x", {""}, true},
      {"t%61g=1&tag=2", "tag", {"1", "2"}, true},
  };
  for (const Case& c : cases) {
    const FormValues values = FormValues::Parse(c.body);
    EXPECT_EQ(values.All(c.name), c.want_all) << "Parse(" << c.body << ").All(" << c.name << ")";
    EXPECT_EQ(values.Has(c.name), c.want_has)
        << "Parse(" << c.body << ").Has(" << c.name << ") = " << !c.want_has;
  }
}

// Large and hostile inputs: a field far longer than any example, and many small fields.
TEST(FormValues, LargeInputs) {
  // 96 * 1024 is 98304 bytes of "x", and the "%41" behind them shows that the value is decoded up
  // to its very end.
  const std::string big(96 * 1024, 'x');
  std::string encoded = "a=" + big + "%41";
  FormValues values = FormValues::Parse(encoded);
  EXPECT_EQ(values.Get("a"), big + "A") << "a 96 KiB value";

  std::string many;
  // Even turns add "k=%41&" and odd ones "k=%zz&", so decoded and kept escapes alternate. The "&"
  // after the last field adds none, which leaves exactly 50000.
  for (int i = 0; i < 50000; ++i) many += "k=%" + std::string(i % 2 == 0 ? "41" : "zz") + "&";
  values = FormValues::Parse(many);
  // Asserted rather than expected, since the lines below index into the values and need them to be
  // there.
  ASSERT_EQ(values.Size(), 50000u) << "Parse(50000 fields).Size()";
  EXPECT_EQ(values.All("k")[0], "A");
  EXPECT_EQ(values.All("k")[1], "%zz");
}

}  // namespace
