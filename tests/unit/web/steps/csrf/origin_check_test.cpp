/*
 * Checks how request headers alone are judged to come from the same origin, from another site, or
 * from neither with certainty. Each row is copied into a header map, passed to CheckOrigin and
 * compared with the expected verdict. Sec-Fetch-Site decides when it holds one known value;
 * otherwise Origin is compared with Host, and without an Origin the result stays undecided.
 */
#include "web/steps/csrf/origin_check.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Gives failure messages a readable verdict. The switch has no default, so compilers that warn
// about unhandled enumerators can point out a new one; the "?" covers values outside the
// enumeration.
std::string Name(web::OriginCheck check) {
  switch (check) {
    case web::OriginCheck::kSameOrigin:
      return "kSameOrigin";
    case web::OriginCheck::kCrossSite:
      return "kCrossSite";
    case web::OriginCheck::kUndecided:
      return "kUndecided";
  }
  return "?";
}

TEST(OriginCheckTest, CheckOrigin) {
  using enum web::OriginCheck;
  // Only the scheme of an Origin is ignored: http and https both match Host "a.test", while the
  // port has to agree as written and letter case does not matter. Origins with a path, user
  // information, no scheme or no host are cross-site even when Host repeats the same text. The row
  // "Cross-Site " shows that case and outer spaces are dropped, since an unknown value without an
  // Origin would be undecided.
  struct {
    // A list of pairs rather than a map, so that a row can repeat a header. Two Sec-Fetch-Site
    // values settle nothing, whereas a repeated Origin or Host makes the request cross-site.
    std::vector<std::pair<std::string, std::string>> headers;
    web::OriginCheck want;
  } cases[] = {
      {{}, kUndecided},
      {{{"Host", "example.com"}}, kUndecided},
      {{{"Sec-Fetch-Site", "same-origin"}}, kSameOrigin},
      {{{"Sec-Fetch-Site", "none"}}, kSameOrigin},
      {{{"Sec-Fetch-Site", "same-site"}}, kCrossSite},
      {{{"Sec-Fetch-Site", "cross-site"}}, kCrossSite},
      {{{"Sec-Fetch-Site", "Cross-Site "}}, kCrossSite},
      // Fetch metadata wins over an Origin that says otherwise, either way.
      {{{"Sec-Fetch-Site", "cross-site"}, {"Origin", "http://a.test"}, {"Host", "a.test"}},
       kCrossSite},
      {{{"Sec-Fetch-Site", "same-origin"}, {"Origin", "https://evil.example"}, {"Host", "a.test"}},
       kSameOrigin},
      // A value it does not know leaves the judgement to Origin.
      {{{"Sec-Fetch-Site", "same-planet"}}, kUndecided},
      {{{"Sec-Fetch-Site", "same-planet"}, {"Origin", "https://evil.example"}, {"Host", "a.test"}},
       kCrossSite},
      {{{"Sec-Fetch-Site", "same-origin"}, {"Sec-Fetch-Site", "cross-site"}}, kUndecided},
      {{{"Origin", "http://a.test"}, {"Host", "a.test"}}, kSameOrigin},
      {{{"Origin", "https://a.test"}, {"Host", "a.test"}}, kSameOrigin},
      {{{"Origin", "http://A.Test:8080"}, {"Host", "a.test:8080"}}, kSameOrigin},
      {{{"Origin", "http://[::1]:8080"}, {"Host", "[::1]:8080"}}, kSameOrigin},
      {{{"Origin", "http://a.test:8080"}, {"Host", "a.test"}}, kCrossSite},
      {{{"Origin", "http://a.test"}, {"Host", "a.test:8080"}}, kCrossSite},
      {{{"Origin", "https://evil.example"}, {"Host", "a.test"}}, kCrossSite},
      {{{"Origin", "http://a.test.evil.example"}, {"Host", "a.test"}}, kCrossSite},
      {{{"Origin", "null"}, {"Host", "null"}}, kCrossSite},
      {{{"Origin", ""}, {"Host", "a.test"}}, kCrossSite},
      {{{"Origin", "a.test"}, {"Host", "a.test"}}, kCrossSite},
      {{{"Origin", "://a.test"}, {"Host", "a.test"}}, kCrossSite},
      {{{"Origin", "http://"}, {"Host", ""}}, kCrossSite},
      {{{"Origin", "http://a.test/"}, {"Host", "a.test/"}}, kCrossSite},
      {{{"Origin", "http://u@a.test"}, {"Host", "u@a.test"}}, kCrossSite},
      {{{"Origin", "http://a.test"}}, kCrossSite},
      {{{"Origin", "http://a.test"}, {"Origin", "http://a.test"}, {"Host", "a.test"}}, kCrossSite},
      {{{"Origin", "http://a.test"}, {"Host", "a.test"}, {"Host", "a.test"}}, kCrossSite},
      {{{"Origin", "http://" + std::string(70000, 'a')}, {"Host", std::string(70000, 'a')}},
       kSameOrigin},
      {{{"Origin", "http://\xff\xfe"}, {"Host", "a.test"}}, kCrossSite},
  };
  for (const auto& c : cases) {
    web::HeaderMap headers;
    std::string shown;
    for (const auto& [name, value] : c.headers) {
      // Add keeps both copies of a repeated header, which the duplicate rows depend on.
      headers.Add(name, value);
      // Cut to 40 characters because one row has header values of about 70,000 bytes.
      shown += name + ": " + value.substr(0, 40) + "; ";
    }
    web::OriginCheck got = web::CheckOrigin(headers);
    EXPECT_EQ(got, c.want) << "CheckOrigin(" << shown << ") = " << Name(got) << "; want "
                           << Name(c.want);
  }
}

}  // namespace
