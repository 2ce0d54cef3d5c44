/*
 * Checks the text of a Set-Cookie header and the small rules behind it: which domains and names
 * are allowed and how dates are written. web::SetCookieValue gets the current time as an argument,
 * so Expires can be compared exactly. An invalid domain is left out of the header and reported on
 * standard error, which the tests capture. The other functions are checked with tables of accepted
 * and refused input.
 */
#include "web/steps/sessions/set_cookie.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "web/steps/sessions/site_cookie_defaults.h"

namespace {

constexpr std::int64_t kNow = 1700000000;  // Tue, 14 Nov 2023 22:13:20 UTC

// The starting point for With. A case that builds its CookieOptions directly begins with an empty
// path, which is why its expected text has no Path.
web::CookieOptions Defaults() {
  return web::CookieOptions{
      .path = "/", .domain = "", .max_age = 2592000, .secure = false, .http_only = false};
}

// Applies the change to a fresh copy of the defaults, so cases do not affect each other. Being a
// template, it takes the generic lambdas of the table directly.
template <class Change>
web::CookieOptions With(Change change) {
  web::CookieOptions options = Defaults();
  change(options);
  return options;
}

// Expires is now plus max_age: 1700000000 + 3600 gives 23:13:20 on the same day. For the largest
// 64-bit age that sum would overflow, so the date stops at the end of year 9999 while Max-Age
// keeps the full number. An age of 0 omits both attributes, and a negative one gives Max-Age=0
// with a date in 1970. In a path, the ";" and line-break bytes are dropped and the rest is kept.
// SameSite=None adds Secure if it was not asked for, and does not repeat it if it was.
TEST(SetCookieTest, Format) {
  struct {
    std::string label;
    web::CookieOptions options;
    std::string want;
  } cases[] = {
      {"defaults", Defaults(),
       "n=v; Path=/; Expires=Thu, 14 Dec 2023 22:13:20 GMT; Max-Age=2592000"},
      {"delete at once", web::CookieOptions{.max_age = -1},
       "n=v; Expires=Thu, 01 Jan 1970 00:00:01 GMT; Max-Age=0"},
      {"browser session", With([](auto& o) { o.max_age = 0; }), "n=v; Path=/"},
      {"nothing", web::CookieOptions{}, "n=v"},
      {"domain", With([](auto& o) { o.max_age = 0, o.domain = "example.com"; }),
       "n=v; Path=/; Domain=example.com"},
      {"domain with leading dot", With([](auto& o) { o.max_age = 0, o.domain = ".example.com"; }),
       "n=v; Path=/; Domain=example.com"},
      {"invalid domain", With([](auto& o) { o.max_age = 0, o.domain = "exa mple.com"; }),
       "n=v; Path=/"},
      {"flags after Max-Age, HttpOnly first",
       With([](auto& o) { o.secure = true, o.http_only = true; }),
       "n=v; Path=/; Expires=Thu, 14 Dec 2023 22:13:20 GMT; Max-Age=2592000; HttpOnly; Secure"},
      {"secure alone", web::CookieOptions{.secure = true}, "n=v; Secure"},
      {"path bytes that would add attributes",
       web::CookieOptions{.path = "/a; Domain=evil\r\n.com"}, "n=v; Path=/a Domain=evil.com"},
      {"one hour", web::CookieOptions{.max_age = 3600},
       "n=v; Expires=Tue, 14 Nov 2023 23:13:20 GMT; Max-Age=3600"},
      {"beyond year 9999", web::CookieOptions{.max_age = std::numeric_limits<std::int64_t>::max()},
       "n=v; Expires=Fri, 31 Dec 9999 23:59:59 GMT; Max-Age=9223372036854775807"},
      {"same site lax", web::CookieOptions{.same_site = web::SameSite::kLax}, "n=v; SameSite=Lax"},
      {"same site strict", web::CookieOptions{.same_site = web::SameSite::kStrict},
       "n=v; SameSite=Strict"},
      {"same site none forces Secure", web::CookieOptions{.same_site = web::SameSite::kNone},
       "n=v; Secure; SameSite=None"},
      {"same site none with Secure asked, once",
       web::CookieOptions{.secure = true, .same_site = web::SameSite::kNone},
       "n=v; Secure; SameSite=None"},
      {"same site after the flags", With([](auto& o) {
         o.http_only = true, o.secure = true, o.same_site = web::SameSite::kLax;
       }),
       "n=v; Path=/; Expires=Thu, 14 Dec 2023 22:13:20 GMT; Max-Age=2592000; HttpOnly; Secure; "
       "SameSite=Lax"},
      {"site defaults", web::SiteCookieDefaults(),
       "n=v; Path=/; Expires=Thu, 14 Dec 2023 22:13:20 GMT; Max-Age=2592000; HttpOnly; "
       "SameSite=Lax"},
  };
  for (const auto& c : cases) {
    // The case with the invalid domain writes a warning, which is captured and thrown away to keep
    // the test output readable. Each capture has to be ended before the next one starts, since
    // GoogleTest allows one at a time.
    testing::internal::CaptureStderr();
    std::string got = web::SetCookieValue("n", "v", c.options, kNow);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, c.want) << c.label << ": SetCookieValue = " << got;
  }
}

TEST(SetCookieTest, InvalidDomainWarns) {
  testing::internal::CaptureStderr();
  // The underscore makes the domain invalid. The returned header is ignored here because Format
  // already checks that Domain is left out.
  web::SetCookieValue("n", "v", web::CookieOptions{.domain = "bad_domain"}, kNow);
  std::string log = testing::internal::GetCapturedStderr();
  // Searches for the message within the output, so whatever the logger puts around it does not
  // matter.
  EXPECT_NE(log.find("invalid cookie domain \"bad_domain\""), std::string::npos)
      << "standard log: " << log;
}

// One leading dot is accepted and a trailing one is not. A label may have 63 characters but not
// 64, and may not begin or end with a hyphen. The last entry tests the total length: four of its
// 250 letters become dots, so no label is longer than 50, but with ".com" it comes to 254
// characters and is refused.
TEST(SetCookieTest, IsCookieDomain) {
  struct {
    std::string domain;
    bool want;
  } cases[] = {
      {"example.com", true},
      {".example.com", true},
      {"localhost", true},
      {"a.b-c.d", true},
      {"192.168.0.1", true},
      {"3com.net", true},
      {std::string(63, 'a') + ".com", true},
      {"", false},
      {".", false},
      {"..example.com", false},
      {"-a.com", false},
      {"a-.com", false},
      {"a..com", false},
      {"a.com.", false},
      {"exa_mple.com", false},
      {"a b", false},
      {"[::1]", false},
      {"example.com;x", false},
      {std::string(64, 'a') + ".com", false},
      {std::string(250, 'a')
               .replace(50, 1, ".")
               .replace(100, 1, ".")
               .replace(150, 1, ".")
               .replace(200, 1, ".") +
           ".com",
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(web::IsCookieDomain(c.domain), c.want) << "IsCookieDomain(" << c.domain << ")";
  }
}

// The name goes into the header in front of "=" without quoting, so separators, spaces, control
// characters and bytes outside ASCII are refused, as is an empty name. The second entry gathers
// punctuation that is allowed.
TEST(SetCookieTest, IsCookieName) {
  struct {
    std::string name;
    bool want;
  } cases[] = {
      {"trellis_session", true},
      {"a-b.c!#$%&'*+^`|~", true},
      {"", false},
      {"a b", false},
      {"a;b", false},
      {"a=b", false},
      {"a\"b", false},
      {"a\r\nb", false},
      {"a,b", false},
      {"a\tb", false},
      {"\xc3\xa9", false},
      {"a/b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(web::IsCookieName(c.name), c.want) << "IsCookieName(" << c.name << ")";
  }
}

// Dates are in GMT whatever the machine's time zone, and days and hours below 10 are padded with a
// zero, as in "02 Jan". Time 0 checks the start of the Unix epoch.
TEST(SetCookieTest, CookieDate) {
  struct {
    std::int64_t time;
    std::string want;
  } cases[] = {
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {1136214245, "Mon, 02 Jan 2006 15:04:05 GMT"},
      {kNow, "Tue, 14 Nov 2023 22:13:20 GMT"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(web::CookieDate(c.time), c.want) << "CookieDate(" << c.time << ")";
  }
}

}  // namespace
