/*
 * Runs web::Session on requests whose cookie was encoded by the fixture's codec, and checks what
 * it reads, when it reports a change and which cookie it saves. Each test gets its request from
 * RequestWith, constructs a Session on it with the same codec, applies operations and looks at the
 * result. The tables pair stored values with a lambda that acts on the session. The renewal test
 * goes the whole way round: it saves the session, cuts the value out of Set-Cookie and decodes it
 * again.
 */
#include "web/steps/sessions/session.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "support/response_recorder.h"

namespace {

using nlohmann::json;

constexpr std::int64_t kNow = 1700000000;
constexpr std::string_view kName = "trellis_session";

// SessionTest serves one request that carries a cookie with the given values (none when null).
class SessionTest : public testing::Test {
 protected:
  web::Request RequestWith(const json& values) {
    // The nullptr in the tables becomes a json null and means no Cookie header at all; an empty
    // object is not null and would be sent as a cookie.
    if (values.is_null()) return testing_support::MakeRequest("GET", "/");
    std::string cookie = std::string(kName) + "=" + codec_.Encode(kName, values).Value();
    return testing_support::MakeRequest("GET", "/", {{"Cookie", cookie}});
  }

  // The codec's time stands still at kNow, so results do not depend on when the tests run.
  // Sessions must get this same codec to read what RequestWith encoded.
  web::SessionCodec codec_{"secret", [] { return kNow; }};
  logging::ServerLog log_;
};

TEST_F(SessionTest, ChangedFlag) {
  struct {
    std::string label;
    json stored;
    std::function<void(web::Session&)> operation;
    // A change is not the same as different data: deleting an absent key or taking flashes from an
    // empty session counts as one, while clearing an empty session does not.
    bool want;
  } cases[] = {
      {"Get", {{"a", 1}}, [](web::Session& s) { s.Get("a"); }, false},
      {"Set", nullptr, [](web::Session& s) { s.Set("a", 1); }, true},
      {"Delete present", {{"a", 1}}, [](web::Session& s) { s.Delete("a"); }, true},
      {"Delete absent", nullptr, [](web::Session& s) { s.Delete("a"); }, true},
      {"Clear empty", nullptr, [](web::Session& s) { s.Clear(); }, false},
      {"Clear non-empty", {{"a", 1}}, [](web::Session& s) { s.Clear(); }, true},
      {"AddFlash", nullptr, [](web::Session& s) { s.AddFlash("hi"); }, true},
      {"Flashes none", nullptr, [](web::Session& s) { s.Flashes(); }, true},
      {"Flashes some", {{"_flash", {"hi"}}}, [](web::Session& s) { s.Flashes(); }, true},
      {"SetOptions", nullptr, [](web::Session& s) { s.SetOptions({.max_age = -1}); }, false},
      {"Renew empty", nullptr, [](web::Session& s) { s.Renew(); }, true},
      {"Renew non-empty", {{"a", 1}}, [](web::Session& s) { s.Renew(); }, true},
  };
  for (const auto& c : cases) {
    web::Request request = RequestWith(c.stored);
    web::Session session(kName, request, log_, codec_);
    c.operation(session);
    EXPECT_EQ(session.Changed(), c.want) << c.label << ": Changed()";
  }
}

TEST_F(SessionTest, ReadsStoredValues) {
  web::Request request = RequestWith({{"user", "ann"}, {"n", 3}});
  web::Session session(kName, request, log_, codec_);
  EXPECT_EQ(session.Get("user"), json("ann"));
  EXPECT_EQ(session.Get("n"), json(3));
  EXPECT_EQ(session.Get("missing"), std::nullopt);
  session.Delete("user");
  EXPECT_EQ(session.Get("user"), std::nullopt);
  session.Set("n", {1, 2});
  EXPECT_EQ(session.Get("n"), json({1, 2}));
  session.Clear();
  EXPECT_EQ(session.Get("n"), std::nullopt);
}

// Renew, as signing in does: what the visitor's cookie carried in (another's user id, a token
// someone else knows, flashes under a key of the page's own) is gone from the cookie sent back,
// and what was set after it is all that is there.
TEST_F(SessionTest, RenewSendsOnlyWhatWasSetAfterIt) {
  struct {
    std::string label;
    json stored;
    std::function<void(web::Session&)> after;
    json want;
  } cases[] = {
      {"values carried in",
       {{"user", "eve"}, {"_csrf", "known"}, {"_flash", {"hi"}}},
       [](web::Session& s) { s.Set("user", "ann"); },
       {{"user", "ann"}}},
      {"flashes of an own key",
       nullptr,
       [](web::Session& s) {
         // The loop has already renewed the session once when this runs, so the flash under
         // "notes" comes after that first Renew and it takes the second one to drop it.
         s.AddFlash("old", "notes");
         s.Renew();
         s.AddFlash("Welcome back.");
       },
       {{"_flash", {"Welcome back."}}}},
      {"no cookie at all", nullptr, [](web::Session&) {}, json::object()},
  };
  for (const auto& c : cases) {
    web::Request request = RequestWith(c.stored);
    web::Session session(kName, request, log_, codec_);
    session.Renew();
    c.after(session);
    web::HeaderMap headers;
    session.Save(headers);
    const std::string cookie(headers.Get("Set-Cookie"));
    const std::string prefix = std::string(kName) + "=";
    // This has to stop the test on a mismatch: with a cookie shorter than the prefix, the substr
    // below would throw.
    ASSERT_TRUE(cookie.starts_with(prefix)) << c.label << ": Set-Cookie = " << cookie;
    // The value runs from the end of the prefix to the first semicolon: in "trellis_session=abc;
    // Path=/" the semicolon is at 19 and the prefix has 16 characters, which leaves 3.
    const std::string value = cookie.substr(prefix.size(), cookie.find(';') - prefix.size());
    EXPECT_EQ(codec_.Decode(kName, value).Value(), c.want) << c.label;
  }
}

TEST_F(SessionTest, Flashes) {
  struct {
    std::string label;
    json stored;
    std::function<void(web::Session&)> before;
    std::string key;
    std::optional<json> want;
  } cases[] = {
      {"none", nullptr, [](web::Session&) {}, "_flash", std::nullopt},
      {"added in order", nullptr,
       [](web::Session& s) {
         s.AddFlash("one");
         s.AddFlash(2);
       },
       "_flash", json{"one", 2}},
      {"appended to the stored list",
       {{"_flash", {"old"}}},
       [](web::Session& s) { s.AddFlash("new"); },
       "_flash",
       json{"old", "new"}},
      {"own key", nullptr,
       [](web::Session& s) {
         // The two flashes go to different lists: "a" to "errors" and "b" to the default "_flash",
         // so reading "errors" must give a list of one.
         s.AddFlash("a", "errors");
         s.AddFlash("b");
       },
       "errors", json{"a"}},
      {"a stored non-list becomes the first element",
       {{"_flash", "text"}},
       [](web::Session& s) { s.AddFlash("new"); },
       "_flash",
       json{"text", "new"}},
      {"a stored non-list is taken as a list of one",
       {{"_flash", 7}},
       [](web::Session&) {},
       "_flash",
       json{7}},
  };
  for (const auto& c : cases) {
    web::Request request = RequestWith(c.stored);
    web::Session session(kName, request, log_, codec_);
    c.before(session);
    EXPECT_EQ(session.Flashes(c.key), c.want) << c.label << ": Flashes(" << c.key << ")";
    // Reading flashes takes them out, so the same key has nothing left the second time.
    EXPECT_EQ(session.Flashes(c.key), std::nullopt)
        << c.label << ": a second Flashes(" << c.key << ")";
  }
}

}  // namespace
