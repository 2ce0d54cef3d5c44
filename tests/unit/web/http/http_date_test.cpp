/*
 * Checks the conversion between time_t and the fixed-length GMT date of HTTP header fields, in
 * both directions. Tables of known pairs cover formatting and parsing separately, and the round
 * trip then ties the two together. Most rows of the parse table are rejections, many of them the
 * first row with one detail altered, so that a failure points at the rule concerned.
 */
#include "web/http/http_date.h"

#include <gtest/gtest.h>

namespace web {
namespace {

// The third row is a leap day in a century year: 2000 is divisible by 400 and so has a 29
// February.
TEST(HttpDate, Format) {
  struct {
    std::time_t input;
    std::string want;
  } cases[] = {
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
      {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
      {1700000000, "Tue, 14 Nov 2023 22:13:20 GMT"},
  };
  for (const auto& c : cases) {
    std::string got = FormatHttpDate(c.input);
    EXPECT_EQ(got, c.want) << "FormatHttpDate(" << c.input << ") = " << got << "; want " << c.want;
  }
}

TEST(HttpDate, AppendKeepsWhatIsThere) {
  std::string out = "Date: ";
  // Appends to the string, so the field name already there must survive.
  AppendHttpDate(out, 0);
  EXPECT_EQ(out, "Date: Thu, 01 Jan 1970 00:00:00 GMT");
}

// The ranges follow the calendar: 31 November is refused, and so is 29 February 1900, as 1900 is
// divisible by 100 but not by 400. Second 60 is refused too, so a leap second does not parse.
TEST(HttpDate, Parse) {
  struct {
    std::string_view input;
    std::optional<std::time_t> want;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Tue, 29 Feb 2000 00:00:00 GMT", 951782400},
      // The weekday is checked to be a day name, not to agree with the date.
      {"Mon, 06 Nov 1994 08:49:37 GMT", 784111777},
      // Obsolete forms and anything malformed are not dates.
      {"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},
      {"Sun Nov  6 08:49:37 1994", std::nullopt},
      {"", std::nullopt},
      {"sun, 06 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT ", std::nullopt},
      {"Sun, 06 Nov 1994 08-49-37 GMT", std::nullopt},
      {"Sun, 06 Nov 19x4 08:49:37 GMT", std::nullopt},
      {"Sun, 00 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 31 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 29 Feb 1900 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:60 GMT", std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<std::time_t> got = ParseHttpDate(c.input);
    // An empty optional differs from one holding 0, so a failed parse cannot pass for the start of
    // 1970.
    EXPECT_EQ(got, c.want) << "ParseHttpDate(\"" << c.input
                           << "\") = " << (got ? std::to_string(*got) : "nothing") << "; want "
                           << (c.want ? std::to_string(*c.want) : "nothing");
  }
}

TEST(HttpDate, RoundTrip) {
  // The values include day edges: 86399 is the last second of the first day, and 4102444799 the
  // last second of 2099.
  for (std::time_t t : {0L, 1L, 86399L, 1234567890L, 4102444799L}) {
    EXPECT_EQ(ParseHttpDate(FormatHttpDate(t)), t) << FormatHttpDate(t);
  }
}

}  // namespace
}  // namespace web
