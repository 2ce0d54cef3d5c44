/*
 * Feeds Set-Cookie headers to a CookieJar and checks which Cookie header it then gives for a path
 * at a given time. Store, Header and Find are all passed the time, so expiry is tested by adding
 * seconds to kNow instead of waiting. The table covers replacement, path scope, removal and
 * lifetime through Header, and the second test looks at a stored cookie's fields through Find.
 */
#include "web/testkit/cookie_jar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using web::testkit::CookieJar;

// This is Tue, 14 Nov 2023 22:13:20 GMT. The Expires date of 22:15:00 in the table depends on it,
// so changing one means changing the other.
const CookieJar::Clock::time_point kNow = CookieJar::Clock::from_time_t(1'700'000'000);

// One Set-Cookie header as received in answer to a request for a path, some seconds from kNow.
struct Received {
  std::string set_cookie;
  // The path matters when the header names none: the cookie then gets the folder of the request,
  // so "/shop/cart/add" gives "/shop/cart", "/shop/" gives "/shop" and "/top" gives "/".
  std::string request_path = "/";
  int at = 0;
};

// What the jar sends to a path, some seconds from kNow.
struct Sent {
  std::string path;
  // The order is part of the expectation: longer paths come first, and cookies of equal path keep
  // the order in which they were first stored, so a replaced "a" still precedes "b". An empty
  // string means nothing is sent.
  std::string want;
  int at = 0;
};

TEST(CookieJar, StoresReplacesScopesAndRemoves) {
  struct {
    std::string label;
    std::vector<Received> received;
    std::vector<Sent> want;
  } cases[] = {
      {"a cookie is sent back", {{"a=1"}}, {{"/", "a=1"}, {"/deep/page", "a=1"}}},
      {"spaces around the pair are dropped", {{" a = 1 ; Path=/"}}, {{"/", "a=1"}}},
      {"a header without a pair is ignored", {{"a"}, {"=1"}, {""}}, {{"/", ""}}},
      {"the same name and path replace",
       {{"a=1; Path=/"}, {"b=2"}, {"a=3; Path=/"}},
       {{"/", "a=3; b=2"}}},
      {"another path is another cookie, sent first where it applies",
       {{"a=1; Path=/"}, {"a=2; Path=/shop"}},
       {{"/", "a=1"}, {"/shop", "a=2; a=1"}, {"/shop/cart", "a=2; a=1"}, {"/shopping", "a=1"}}},
      {"a path ending in a slash covers what is below it",
       {{"a=1; Path=/shop/"}},
       {{"/shop", ""}, {"/shop/", "a=1"}, {"/shop/x", "a=1"}}},
      {"no Path: the folder of the request",
       {{"a=1", "/shop/cart/add"}, {"b=2", "/top"}, {"c=3", "/shop/"}},
       {{"/", "b=2"}, {"/shop", "c=3; b=2"}, {"/shop/cart", "a=1; c=3; b=2"}}},
      {"a Path that is no path counts as none",
       {{"a=1; Path=shop", "/shop/cart"}},
       {{"/shop/cart", "a=1"}, {"/", ""}}},
      {"Max-Age=0 removes the cookie", {{"a=1"}, {"b=2"}, {"a=; Max-Age=0"}}, {{"/", "b=2"}}},
      {"a negative Max-Age removes it", {{"a=1"}, {"a=1; Max-Age=-5"}}, {{"/", ""}}},
      {"removal is by name and path",
       {{"a=1; Path=/x"}, {"a=1"}, {"a=; Path=/x; Max-Age=0"}},
       {{"/x", "a=1"}}},
      {"an Expires in the past removes it",
       {{"a=1"}, {"a=gone; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}},
       {{"/", ""}}},
      {"a cookie lives until its Max-Age",
       {{"a=1; Max-Age=60"}},
       {{"/", "a=1", 59}, {"/", "", 60}}},
      {"until its Expires",
       {{"a=1; Expires=Tue, 14 Nov 2023 22:15:00 GMT"}},  // kNow + 100 s
       {{"/", "a=1", 99}, {"/", "", 100}}},
      {"Max-Age wins over Expires, before it or after",
       {{"a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=60"},
        {"b=2; Max-Age=60; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}},
       {{"/", "a=1; b=2", 30}}},
      {"a Max-Age that is no number is ignored", {{"a=1; Max-Age=soon"}}, {{"/", "a=1", 1000}}},
      {"a date in another form is ignored", {{"a=1; Expires=yesterday"}}, {{"/", "a=1"}}},
      {"HttpOnly and Secure hold nothing back over plain HTTP",
       {{"a=1; HttpOnly; Secure; SameSite=Lax"}},
       {{"/", "a=1"}}},
      {"a far Max-Age is kept 400 days",
       {{"a=1; Max-Age=99999999999999999999999"}},
       {{"/", "a=1", 400 * 86400 - 1}, {"/", "", 400 * 86400}}},
  };
  for (const auto& c : cases) {
    CookieJar jar;
    // The headers go into a fresh jar in the order listed, which matters because a later one may
    // replace or remove an earlier one.
    for (const Received& r : c.received) {
      jar.Store(r.set_cookie, r.request_path, kNow + std::chrono::seconds(r.at));
    }
    for (const Sent& s : c.want) {
      // A lifetime excludes its last second: with Max-Age=60 the cookie is sent at +59 and gone at
      // +60. The 400-day cap is checked the same way, at 34,560,000 seconds and one second before.
      EXPECT_EQ(jar.Header(s.path, kNow + std::chrono::seconds(s.at)), s.want)
          << c.label << ": Header(" << s.path << ") at +" << s.at << "s";
    }
  }
}

TEST(CookieJar, KeepsTheAttributes) {
  CookieJar jar;
  jar.Store("sid=abc; Path=/; Max-Age=60; HttpOnly; Secure", "/", kNow);
  jar.Store("sid=deeper; Path=/admin", "/", kNow);
  const web::testkit::Cookie* found = jar.Find("sid", kNow);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->value, "deeper");  // the longest path
  // Removes just the cookie at "/admin"; the one at "/" has the same name but another path, so
  // Find falls back to it.
  jar.Store("sid=; Path=/admin; Max-Age=0", "/", kNow);
  found = jar.Find("sid", kNow);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->value, "abc");
  EXPECT_EQ(found->path, "/");
  EXPECT_TRUE(found->http_only);
  EXPECT_TRUE(found->secure);
  EXPECT_EQ(found->expires, kNow + std::chrono::seconds(60));
  EXPECT_EQ(jar.Find("sid", kNow + std::chrono::seconds(60)), nullptr);
  EXPECT_EQ(jar.Find("other", kNow), nullptr);
}

}  // namespace
