/*
 * Runs requests through the session middleware in a real Application and checks the Set-Cookie
 * headers that go out and the lines that are logged. Serve places the last handler behind the
 * session step and any others in front of it, then copies the response and the log into a Served.
 * The cases rest on two moments: the cookie is decoded when the handler first uses the session,
 * and a changed session is saved when the status is written through the tracker. Cookies are made
 * and read back with codecs on a fixed clock, so timestamps and Expires dates are the same on
 * every run.
 */
#include "web/steps/sessions/session_middleware.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/response_recorder.h"
#include "web/pipeline/application.h"
#include "web/pipeline/request_context.h"
#include "web/pipeline/response_tracker.h"
#include "web/steps/sessions/cookie_signer.h"
#include "web/steps/sessions/session.h"
#include "web/steps/sessions/site_cookie_defaults.h"

namespace {

using nlohmann::json;

// This is 14 Nov 2023 22:13:20 GMT. With the default lifetime of 2592000 seconds, or 30 days, it
// gives the Expires date of 14 Dec 2023 that CookieAttributes wants.
constexpr std::int64_t kNow = 1700000000;
const std::string kName = "trellis_session";

// CapturedLog is a ServerLog that writes to memory.
class CapturedLog {
 public:
  CapturedLog() : fd_(memfd_create("server-log", 0)), log_(fd_) {}
  ~CapturedLog() { close(fd_); }

  logging::ServerLog& Log() { return log_; }
  std::string Text() const {
    // The end position gives the size of the buffer, and pread then reads from 0 without moving
    // the position, which stays at the end for the next write.
    std::string text(static_cast<std::size_t>(lseek(fd_, 0, SEEK_END)), '\0');
    pread(fd_, text.data(), text.size(), 0);
    return text;
  }

 private:
  // Must stay declared before log_, whose construction uses it.
  int fd_;
  logging::ServerLog log_;
};

// Served is what one request through the sessions step produced.
struct Served {
  testing_support::ResponseRecorder response;
  std::string log;

  // Looks at the headers as they were sent, not at those set later. The result holds views, so it
  // should not be kept longer than this Served.
  std::vector<std::string_view> SetCookies() const {
    return response.sent_headers.Values("Set-Cookie");
  }
};

// One complete log line. The cases compare the whole log, so two expected errors are written as
// two of these joined together.
std::string ErrorLine(std::string_view error) {
  return std::string(logging::kServerLogTag) + "[sessions] ERROR! " + std::string(error) + "\n";
}

// Messages is a flash list of the messages numbered first to last, each 100 bytes long, then
// the extra ones.
json Messages(int first, int last, const std::vector<std::string>& extra = {}) {
  json list = json::array();
  for (int i = first; i <= last; ++i) {
    std::string message = std::to_string(i);
    // Pads with dots to 100 bytes: "1" gets 99 of them and "20" gets 98. The fixed size makes it
    // predictable how many messages fit into a cookie, and the number shows which ones were
    // dropped.
    list.push_back(message + std::string(100 - message.size(), '.'));
  }
  for (const std::string& message : extra) list.push_back(message);
  return list;
}

class SessionMiddlewareTest : public testing::Test {
 protected:
  // Serve runs one request with the Cookie header lines through the chain: steps, the session
  // middleware, then the handler.
  void Serve(Served& served, std::vector<web::Handler> handlers,
             const std::vector<std::string>& cookies = {}, const std::string& name = kName,
             const web::SessionCodec* codec = nullptr) {
    CapturedLog log;
    web::Application app;
    app.Services().Provide(log.Log());
    // Stops before the last handler, so a single handler means no step in front. The list must not
    // be empty, as back() is called on it below.
    for (std::size_t i = 0; i + 1 < handlers.size(); ++i) app.AddMiddleware(handlers[i]);
    // A null codec stands for the fixture's own; only the test with an empty secret passes
    // another.
    app.AddMiddleware(web::SessionMiddleware(name, codec ? *codec : codec_));
    app.AddMiddleware(handlers.back());
    std::vector<std::pair<std::string, std::string>> headers;
    // Each entry becomes a Cookie header line of its own, so a case can spread cookies over
    // several lines as well as put several into one.
    for (const std::string& cookie : cookies) headers.emplace_back("Cookie", cookie);
    web::Request request = testing_support::MakeRequest("GET", "/", headers);
    app.ServeRequest(served.response, request);
    // Copied out here because the in-memory log ends with this function.
    served.log = log.Text();
  }

  // Using is a handler that runs the operation on the session and then writes status 200.
  static web::Handler Using(std::function<void(web::Session&)> operation) {
    // The operation is captured by copy since the handler outlives this call. It must run before
    // WriteStatus, which is the moment when the session is saved.
    return [operation](web::Session& session, web::ResponseTracker& response) {
      operation(session);
      response.WriteStatus(200);
    };
  }

  // Takes the codec as an argument so that a cookie can be made with a different clock, as
  // kExpired is.
  std::string CookieWith(const json& values, const web::SessionCodec& codec) const {
    return kName + "=" + codec.Encode(kName, values).Value();
  }
  std::string CookieWith(const json& values) const { return CookieWith(values, codec_); }

  // CookieSigning is a cookie that carries the CBOR bytes, validly signed with the codec's key.
  static std::string CookieSigning(const std::string& cbor) {
    // Signs the given bytes directly and so skips the codec's CBOR encoder, which would not
    // produce malformed input. Key and clock match codec_, so the signature holds and it is the
    // decoding of the bytes that fails.
    return kName + "=" +
           web::CookieSigner("secret", [] { return kNow; }).Encode(kName, cbor).Value();
  }

  // SentValues decodes the value of a Set-Cookie header.
  json SentValues(std::string_view set_cookie) const {
    // Drops the name and its equals sign, then everything from the first semicolon on. Without
    // attributes find gives npos, and the whole rest is kept.
    std::string_view value = set_cookie.substr(kName.size() + 1);
    value = value.substr(0, value.find(';'));
    base::Result<json> decoded = codec_.Decode(kName, value);
    if (!decoded) {
      // Marks the test as failed by itself, because the empty object returned next would otherwise
      // pass in a case that wants an empty session.
      ADD_FAILURE() << "Set-Cookie " << set_cookie << ": " << decoded.Err().message;
      return json::object();
    }
    return *decoded;
  }

  // The codec that Serve uses by default and that SentValues decodes with; both need the same key
  // and clock.
  web::SessionCodec codec_{"secret", [] { return kNow; }};
};

TEST_F(SessionMiddlewareTest, WhatIsSent) {
  const json kStored = {{"user", "ann"}, {"_flash", {"hi"}}};
  const std::string kTampered = kName + "=" + [&] {
    std::string value = codec_.Encode(kName, kStored).Value();
    // Picks a letter that differs from the one in place. Always writing an A would leave the
    // cookie valid whenever an A was already there.
    value[10] = value[10] == 'A' ? 'B' : 'A';
    return value;
  }();
  // Signed 2592001 seconds ago, one second more than the 30 days allowed. Its case also asks for a
  // much larger max_age, which does not bring the cookie back.
  const std::string kExpired =
      CookieWith(kStored, web::SessionCodec("secret", [] { return kNow - 2592001; }));

  // A change sends all the values, not just the changed one, while reading sends nothing. Flashes
  // counts as a change even on an empty session and sends an empty object, but Clear on an empty
  // session sends no cookie.
  struct {
    std::string label;
    std::vector<std::string> cookies;
    std::function<void(web::Session&)> operation;
    std::optional<json> want_sent;  // the values of the one Set-Cookie header, or none sent
    // The entire log of the request. When a session is too long, the oldest flash messages go
    // first: twenty messages under "errors" plus a new one of 500 bytes keep numbers 5 to 20 and
    // the new one, so four are reported as dropped. Lists that are not flashes are never
    // shortened, and then nothing is sent.
    std::string want_log;
  } cases[] = {
      {"untouched, garbage cookie", {kName + "=garbage"}, [](web::Session&) {}, std::nullopt, ""},
      {"reading only",
       {CookieWith(kStored)},
       [](web::Session& s) { s.Get("user"); },
       std::nullopt,
       ""},
      {"set",
       {CookieWith(kStored)},
       [](web::Session& s) { s.Set("n", 1); },
       json{{"user", "ann"}, {"_flash", {"hi"}}, {"n", 1}},
       ""},
      {"flashes of an empty session", {}, [](web::Session& s) { s.Flashes(); }, json::object(), ""},
      {"flashes taken",
       {CookieWith(kStored)},
       [](web::Session& s) { s.Flashes(); },
       json{{"user", "ann"}},
       ""},
      {"clear on empty", {}, [](web::Session& s) { s.Clear(); }, std::nullopt, ""},
      {"clear on non-empty",
       {CookieWith(kStored)},
       [](web::Session& s) { s.Clear(); },
       json::object(),
       ""},
      {"options alone",
       {},
       [](web::Session& s) { s.SetOptions({.max_age = 5}); },
       std::nullopt,
       ""},
      {"two cookies, the first wins",
       {CookieWith({{"user", "first"}}) + "; " + CookieWith({{"user", "second"}}),
        CookieWith({{"user", "third"}})},
       [](web::Session& s) { s.Set("seen", *s.Get("user")); },
       json{{"user", "first"}, {"seen", "first"}},
       ""},
      {"the first cookie wins even when bad",
       {kTampered, CookieWith(kStored)},
       [](web::Session& s) { s.Get("user"); },
       std::nullopt,
       ErrorLine("cookie: the value is not valid")},
      {"tampered, read twice",
       {kTampered},
       [](web::Session& s) {
         EXPECT_EQ(s.Get("user"), std::nullopt);
         // The second read adds no second error line: the failed decoding is remembered for the
         // rest of the request.
         s.Get("user");
       },
       std::nullopt,
       ErrorLine("cookie: the value is not valid")},
      {"tampered, then changed",
       {kTampered},
       [](web::Session& s) { s.Set("n", 1); },
       json{{"n", 1}},
       ErrorLine("cookie: the value is not valid")},
      {"expired",
       {kExpired},
       [](web::Session& s) { s.SetOptions({.max_age = 99999999}); },
       std::nullopt,
       ErrorLine("cookie: expired timestamp")},
      {"too long to save",
       {},
       [](web::Session& s) { s.Set("big", std::string(4000, 'x')); },
       std::nullopt,
       ErrorLine("cookie: the value is too long")},
      {"a validly signed text that is not UTF-8",
       {CookieSigning("\xa1\x64user\x61\xff")},
       [](web::Session& s) { EXPECT_EQ(s.Get("user"), std::nullopt); },
       std::nullopt,
       ErrorLine("cbor: a text value is not valid UTF-8")},
      {"a validly signed key that is not UTF-8, then changed",
       {CookieSigning("\xa1\x62\xc0\xaf\x01")},
       [](web::Session& s) { s.Set("n", 1); },
       json{{"n", 1}},
       ErrorLine("cbor: a map key is not valid UTF-8")},
      {"validly signed, nested too deep",
       {CookieSigning("\xa1\x61k" + std::string(2000, '\x81') + "\x80")},
       [](web::Session& s) { EXPECT_EQ(s.Get("k"), std::nullopt); },
       std::nullopt,
       ErrorLine("cbor: the session values nest deeper than 32 levels")},
      {"validly signed, not CBOR",
       {CookieSigning("\xa1\x61")},
       [](web::Session& s) { s.Get("k"); },
       std::nullopt,
       ErrorLine("[json.exception.parse_error.110] parse error at byte 3: syntax error while "
                 "parsing CBOR string: unexpected end of input")},
      {"a text that is not UTF-8 is not saved",
       {CookieWith(kStored)},
       [](web::Session& s) { s.Set("user", "\xff"); },
       std::nullopt,
       ErrorLine("cbor: a text value is not valid UTF-8")},
      {"a new flash beyond the limit drops the oldest",
       {CookieWith({{"_flash", Messages(1, 20)}})},
       [](web::Session& s) { s.AddFlash(std::string(300, 'n')); },
       json{{"_flash", Messages(2, 20, {std::string(300, 'n')})}},
       ErrorLine("cookie: the value is too long; dropped the oldest flash message to fit")},
      {"a flash too long for any cookie drops every flash",
       {CookieWith({{"_flash", Messages(1, 20)}, {"user", "ann"}})},
       [](web::Session& s) { s.AddFlash(std::string(5000, 'n')); },
       json{{"_flash", json::array()}, {"user", "ann"}},
       ErrorLine("cookie: the value is too long; dropped the 21 oldest flash messages to fit")},
      {"flashes under the handler's own key",
       {CookieWith({{"errors", Messages(1, 20)}, {"_flash", Messages(1, 1)}})},
       [](web::Session& s) { s.AddFlash(std::string(500, 'e'), "errors"); },
       json{{"errors", Messages(5, 20, {std::string(500, 'e')})}, {"_flash", Messages(1, 1)}},
       ErrorLine("cookie: the value is too long; dropped the 4 oldest flash messages to fit")},
      {"a value set beside old flashes",
       {CookieWith({{"_flash", Messages(1, 20)}})},
       [](web::Session& s) { s.Set("note", std::string(300, 'v')); },
       json{{"_flash", Messages(2, 20)}, {"note", std::string(300, 'v')}},
       ErrorLine("cookie: the value is too long; dropped the oldest flash message to fit")},
      {"a list under another key is no flash list",
       {CookieWith({{"list", Messages(1, 20)}})},
       [](web::Session& s) { s.Set("note", std::string(300, 'v')); },
       std::nullopt,
       ErrorLine("cookie: the value is too long")},
  };
  for (const auto& c : cases) {
    Served served;
    Serve(served, {Using(c.operation)}, c.cookies);
    // A bad cookie or a session that cannot be saved does not fail the request; the handler's
    // status still goes out.
    EXPECT_EQ(served.response.status, 200) << c.label;
    EXPECT_EQ(served.log, c.want_log) << c.label << ": log";
    std::vector<std::string_view> sent = served.SetCookies();
    if (!c.want_sent) {
      EXPECT_EQ(sent.size(), 0u) << c.label << ": Set-Cookie headers";
      // There is no header to decode, so the checks below do not apply to this case.
      continue;
    }
    // Fatal, because sent[0] is read next and would be out of range on an empty list.
    ASSERT_EQ(sent.size(), 1u) << c.label << ": Set-Cookie headers";
    // Compares decoded values, so the order of the keys in the encoded cookie does not matter.
    EXPECT_EQ(SentValues(sent[0]), *c.want_sent) << c.label << ": values sent";
  }
}

TEST_F(SessionMiddlewareTest, EmptySecretNeitherAcceptsNorIssues) {
  // Validly signed with the empty key: {"user": "admin"}.
  const std::string kForged =
      kName + "=MTcwMDAwMDAwMHxvV1IxYzJWeVpXRmtiV2x1fFaaANDDrAMib4Ck6ylGvvXDBzwotfIMoxz6LqTgdts9";
  // Logged once for each attempt to decode or encode, and so possibly twice in one request.
  const std::string kNoSecret = ErrorLine("cookie: no CookieSecret is configured");
  const web::SessionCodec empty_secret("", [] { return kNow; });
  struct {
    std::string label;
    std::vector<std::string> cookies;
    std::function<void(web::Session&)> operation;
    // Setting a value beside the forged cookie logs twice, once for reading the cookie and once
    // for saving. Without a cookie only the save fails, and an untouched session logs nothing
    // because the cookie is never decoded.
    std::string want_log;
  } cases[] = {
      {"untouched, forged cookie", {kForged}, [](web::Session&) {}, ""},
      {"read, no cookie", {}, [](web::Session& s) { EXPECT_EQ(s.Get("user"), std::nullopt); }, ""},
      {"read, forged cookie",
       {kForged},
       [](web::Session& s) { EXPECT_EQ(s.Get("user"), std::nullopt); },
       kNoSecret},
      {"set, no cookie", {}, [](web::Session& s) { s.Set("user", "ann"); }, kNoSecret},
      {"set, forged cookie",
       {kForged},
       [](web::Session& s) { s.Set("user", "ann"); },
       kNoSecret + kNoSecret},
      {"flash, no cookie", {}, [](web::Session& s) { s.AddFlash("hi"); }, kNoSecret},
  };
  for (const auto& c : cases) {
    Served served;
    // Passes the codec with the empty key in place of the fixture's, so both reading and issuing
    // go through it.
    Serve(served, {Using(c.operation)}, c.cookies, kName, &empty_secret);
    EXPECT_EQ(served.response.status, 200) << c.label;
    EXPECT_EQ(served.log, c.want_log) << c.label << ": log";
    // Not even a changed session is sent, while the request itself is still answered with 200.
    EXPECT_EQ(served.SetCookies().size(), 0u) << c.label << ": Set-Cookie headers";
  }
}

TEST_F(SessionMiddlewareTest, CookieAttributes) {
  const web::CookieOptions kSiteDefaults = web::SiteCookieDefaults();
  struct {
    std::string label;
    std::function<void(web::Session&)> operation;
    // Everything from the first semicolon of the header on, in the exact order in which it is
    // written.
    std::string want_attributes;
    const web::CookieOptions* site_defaults = nullptr;  // provided to the request when set
  } cases[] = {
      {"defaults", [](web::Session& s) { s.Set("a", 1); },
       "; Path=/; Expires=Thu, 14 Dec 2023 22:13:20 GMT; Max-Age=2592000"},
      {"deleted at once",
       [](web::Session& s) {
         // SetOptions replaces the options as a whole, so the default Path=/ is gone from the
         // result. A negative max_age turns into Max-Age=0 and an Expires in the past, which makes
         // a browser delete the cookie.
         s.SetOptions({.max_age = -1});
         s.Set("a", 1);
       },
       "; Expires=Thu, 01 Jan 1970 00:00:01 GMT; Max-Age=0"},
      {"options after the change",
       [](web::Session& s) {
         s.Set("a", 1);
         // Takes effect although it follows Set, since the header is only built when the status is
         // written. A max_age of 0 leaves out both Expires and Max-Age, which makes it a cookie
         // for the browser session.
         s.SetOptions({.path = "/app", .max_age = 0, .http_only = true});
       },
       "; Path=/app; HttpOnly"},
      {"site defaults", [](web::Session& s) { s.Set("a", 1); },
       "; Path=/; Expires=Thu, 14 Dec 2023 22:13:20 GMT; Max-Age=2592000; HttpOnly; SameSite=Lax",
       &kSiteDefaults},
      {"options over the site defaults",
       [](web::Session& s) {
         // Replaces the site's defaults too: their Path, HttpOnly and lifetime are missing from
         // the wanted header, and only SameSite=Strict is left.
         s.SetOptions({.max_age = 0, .same_site = web::SameSite::kStrict});
         s.Set("a", 1);
       },
       "; SameSite=Strict", &kSiteDefaults},
  };
  for (const auto& c : cases) {
    Served served;
    std::vector<web::Handler> handlers;
    if (c.site_defaults != nullptr) {
      handlers.emplace_back([&c](web::RequestContext& context) {
        // Held in a named variable so that it lives until Proceed has returned; as a temporary it
        // would be destroyed before the session step runs.
        web::Provision provided = context.Provide(*c.site_defaults);
        context.Proceed();
      });
    }
    // Added last, because Serve puts the last handler behind the session step and the providing
    // step in front of it.
    handlers.push_back(Using(c.operation));
    Serve(served, handlers);
    std::vector<std::string_view> sent = served.SetCookies();
    ASSERT_EQ(sent.size(), 1u) << c.label;
    std::string_view attributes = sent[0].substr(sent[0].find(';'));
    EXPECT_EQ(attributes, c.want_attributes) << c.label << ": Set-Cookie " << sent[0];
  }
}

TEST_F(SessionMiddlewareTest, ChangeAfterStatusIsNotSent) {
  Served served;
  Serve(served, {[](web::Session& session, web::ResponseTracker& response) {
          // Writing the status sends the headers, so the session is saved at this point, still
          // unchanged. The value set on the next line comes too late for a cookie, and writing the
          // body does not save again.
          response.WriteStatus(204);
          session.Set("late", true);
          response.WriteBody("x");
        }});
  EXPECT_EQ(served.response.status, 204);
  EXPECT_EQ(served.SetCookies().size(), 0u);
}

TEST_F(SessionMiddlewareTest, NotWrittenThroughTrackerSavesNothing) {
  Served served;
  // This handler writes no status and no body, so the moment for saving never comes and the
  // recorder's status stays 0.
  Serve(served, {[](web::Session& session) { session.Set("a", 1); }});
  EXPECT_EQ(served.response.status, 0);
  // Checks the headers set so far, because no headers were sent that could be looked at.
  EXPECT_EQ(served.response.Headers().Values("Set-Cookie").size(), 0u);
}

TEST_F(SessionMiddlewareTest, SessionOutlivesItsStep) {
  // A recovery step before the sessions step writes its answer after the sessions step has
  // been unwound; the callback must still find the session.
  web::Handler recovery = [](web::RequestContext& context, web::ResponseTracker& response) {
    try {
      context.Proceed();
    } catch (const std::runtime_error&) {
      // The first write of this request, which sets off the saving of the session after the step's
      // own frame is gone.
      response.WriteStatus(500);
    }
  };
  web::Handler failing = [](web::Session& session) {
    session.Set("user", "ann");
    throw std::runtime_error("boom");
  };
  Served served;
  // The order matters: recovery is placed in front of the session step and failing behind it, so
  // the exception crosses the session step on its way out.
  Serve(served, {recovery, failing});
  EXPECT_EQ(served.response.status, 500);
  std::vector<std::string_view> sent = served.SetCookies();
  ASSERT_EQ(sent.size(), 1u);
  // The value set before the exception is saved with the 500 answer; a failure does not discard
  // the change.
  EXPECT_EQ(SentValues(sent[0]), json({{"user", "ann"}}));
}

TEST_F(SessionMiddlewareTest, InvalidCookieNameIsNeverSent) {
  Served served;
  // The line break in the name would start a second header if it were written out, so the cookie
  // has to be refused as a whole.
  Serve(served, {Using([](web::Session& s) { s.Set("a", 1); })}, {}, "bad name\r\nX: y");
  EXPECT_EQ(served.SetCookies().size(), 0u);
  EXPECT_EQ(served.log, ErrorLine("cookie: invalid cookie name"));
}

}  // namespace
