/*
 * Runs whole requests through the sessions step and checks the Set-Cookie header and the log that
 * result. The step hands a session to the handlers after it and saves through a callback that runs
 * just before the response status is written, so a change must come before the status to be sent.
 * The fixture shares one store, with a fixed secret and clock, between the step and the tests,
 * which lets them craft incoming cookies and decode outgoing ones. A bad cookie costs a log line
 * and leaves an empty session, but the request still succeeds.
 */
#include "web/sessions.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/response_recorder.h"
#include "web/application.h"
#include "web/request_context.h"
#include "web/response_tracker.h"
#include "web/session.h"

namespace {

using nlohmann::json;

constexpr std::int64_t kNow = 1700000000;
const std::string kName = "trellis_session";

// CapturedLog is a ServerLog that writes to memory.
class CapturedLog {
 public:
  // The log goes to an anonymous in-memory file. The descriptor is declared before the log, so it
  // is open by the time the log is constructed from it.
  CapturedLog() : fd_(memfd_create("server-log", 0)), log_(fd_) {}
  ~CapturedLog() { close(fd_); }

  logging::ServerLog& Log() { return log_; }
  std::string Text() const {
    // Seeking to the end returns the file's size. The pread that follows reads from offset 0
    // without moving the position, so it stays at the end for later log writes.
    std::string text(static_cast<std::size_t>(lseek(fd_, 0, SEEK_END)), '\0');
    pread(fd_, text.data(), text.size(), 0);
    return text;
  }

 private:
  int fd_;
  logging::ServerLog log_;
};

// Served is what one request through the sessions step produced.
struct Served {
  testing_support::ResponseRecorder response;
  std::string log;

  std::vector<std::string_view> SetCookies() const {
    // Looks at the headers as they stood when the status went out; headers set afterwards do not
    // appear here.
    return response.sent_headers.Values("Set-Cookie");
  }
};

// Builds the complete line with its newline. Tests compare it with the entire log, so a message
// logged twice fails as well.
std::string ErrorLine(std::string_view error) {
  return std::string(logging::kServerLogTag) + "[sessions] ERROR! " + std::string(error) + "\n";
}

class SessionsTest : public testing::Test {
 protected:
  // Serve runs one request with the Cookie header lines through the chain: steps, the sessions
  // step, then the handler.
  void Serve(Served& served, std::vector<web::Handler> handlers,
             const std::vector<std::string>& cookies = {}, const std::string& name = kName) {
    CapturedLog log;
    web::Application app;
    app.Services().Provide(log.Log());
    // Stops before the last handler: that one goes behind the sessions step and the others in
    // front of it. With a single handler the loop does nothing. The list must not be empty, since
    // back() below needs an element.
    for (std::size_t i = 0; i + 1 < handlers.size(); ++i) app.AddMiddleware(handlers[i]);
    app.AddMiddleware(web::Sessions(name, store_));
    app.AddMiddleware(handlers.back());
    std::vector<std::pair<std::string, std::string>> headers;
    // Each string becomes a Cookie header line of its own, while one string may itself hold
    // several cookies separated by "; ".
    for (const std::string& cookie : cookies) headers.emplace_back("Cookie", cookie);
    web::Request request = testing_support::MakeRequest("GET", "/", headers);
    app.ServeRequest(served.response, request);
    // Copied out here, because the log's file is closed when this function returns.
    served.log = log.Text();
  }

  // Using is a handler that runs the operation on the session and then writes status 200.
  static web::Handler Using(std::function<void(web::Session&)> operation) {
    // The operation is captured by value, so the handler does not depend on the caller's copy.
    return [operation](web::Session& session, web::ResponseTracker& response) {
      operation(session);
      // Triggers the save, so it has to follow the operation.
      response.WriteStatus(200);
    };
  }

  std::string CookieWith(const json& values, const web::SessionStore& store) const {
    return kName + "=" + store.Encode(kName, values).value;
  }
  std::string CookieWith(const json& values) const { return CookieWith(values, store_); }

  // SentValues decodes the value of a Set-Cookie header.
  json SentValues(std::string_view set_cookie) const {
    // Skips the cookie name and the "=" after it.
    std::string_view value = set_cookie.substr(kName.size() + 1);
    // Cuts at the first attribute. With no ';' present, find returns npos and the whole rest is
    // kept.
    value = value.substr(0, value.find(';'));
    web::DecodedValues decoded = store_.Decode(kName, value);
    EXPECT_EQ(decoded.error, "") << "Set-Cookie " << set_cookie;
    return decoded.values;
  }

  web::SessionStore store_{"secret", [] { return kNow; }};
};

// The cookie is decoded only when the session is first used: the untouched garbage cookie logs
// nothing, while a tampered one logs an error as soon as it is read. Reading and setting options
// alone send no cookie.
TEST_F(SessionsTest, WhatIsSent) {
  const json kStored = {{"user", "ann"}, {"_flash", {"hi"}}};
  const std::string kTampered = kName + "=" + [&] {
    std::string value = store_.Encode(kName, kStored).value;
    // Picks a replacement that differs from the present character, so the value is really altered
    // even if it already held 'A' there.
    value[10] = value[10] == 'A' ? 'B' : 'A';
    return value;
  }();
  // Stamped 2592001 seconds before the store's clock, one second past the 2592000 allowed. The
  // case that uses it also sets a huge max_age, which does not make the old cookie acceptable.
  const std::string kExpired =
      CookieWith(kStored, web::SessionStore("secret", [] { return kNow - 2592001; }));

  struct {
    std::string label;
    std::vector<std::string> cookies;
    std::function<void(web::Session&)> operation;
    // Nothing sent is different from an empty object sent: clearing a stored session sends {},
    // which overwrites the browser's copy, while clearing an already empty one sends no header.
    std::optional<json> want_sent;  // the values of the one Set-Cookie header, or none sent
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
         // A second read must not decode again; the expected log holds the error just once.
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
  };
  for (const auto& c : cases) {
    Served served;
    Serve(served, {Using(c.operation)}, c.cookies);
    // Holds for every case, including the session too long to save: that failure is logged and the
    // response goes out without the cookie.
    EXPECT_EQ(served.response.status, 200) << c.label;
    EXPECT_EQ(served.log, c.want_log) << c.label << ": log";
    std::vector<std::string_view> sent = served.SetCookies();
    if (!c.want_sent) {
      EXPECT_EQ(sent.size(), 0u) << c.label << ": Set-Cookie headers";
      continue;
    }
    // Stops the test here if the count is wrong, because sent[0] is read next.
    ASSERT_EQ(sent.size(), 1u) << c.label << ": Set-Cookie headers";
    EXPECT_EQ(SentValues(sent[0]), *c.want_sent) << c.label << ": values sent";
  }
}

TEST_F(SessionsTest, CookieAttributes) {
  struct {
    std::string label;
    std::function<void(web::Session&)> operation;
    // The default expiry is the fixed clock plus 30 days: 14 November 2023, 22:13:20 UTC, becomes
    // 14 December at the same time of day.
    std::string want_attributes;
  } cases[] = {
      {"defaults", [](web::Session& s) { s.Set("a", 1); },
       "; Path=/; Expires=Thu, 14 Dec 2023 22:13:20 UTC; Max-Age=2592000"},
      {"deleted at once",
       [](web::Session& s) {
         // Replaces all the options and does not merge with the defaults, which is why the
         // expected text has no Path. A negative age is sent as Max-Age=0 with a date in the past.
         s.SetOptions({.max_age = -1});
         s.Set("a", 1);
       },
       "; Expires=Thu, 01 Jan 1970 00:00:01 UTC; Max-Age=0"},
      {"options after the change",
       [](web::Session& s) {
         s.Set("a", 1);
         // Still takes effect after the change, since the cookie is built when the status is
         // written. An age of 0 leaves out both Expires and Max-Age.
         s.SetOptions({.path = "/app", .max_age = 0, .http_only = true});
       },
       "; Path=/app; HttpOnly"},
  };
  for (const auto& c : cases) {
    Served served;
    Serve(served, {Using(c.operation)});
    std::vector<std::string_view> sent = served.SetCookies();
    ASSERT_EQ(sent.size(), 1u) << c.label;
    // Compares from the first ';' on, leaving the signed value out of the check.
    std::string_view attributes = sent[0].substr(sent[0].find(';'));
    EXPECT_EQ(attributes, c.want_attributes) << c.label << ": Set-Cookie " << sent[0];
  }
}

TEST_F(SessionsTest, ChangeAfterStatusIsNotSent) {
  Served served;
  Serve(served, {[](web::Session& session, web::ResponseTracker& response) {
          // The save callback runs here, before the session has changed, so the value set next has
          // no header left to travel in.
          response.WriteStatus(204);
          session.Set("late", true);
          response.WriteBody("x");
        }});
  EXPECT_EQ(served.response.status, 204);
  EXPECT_EQ(served.SetCookies().size(), 0u);
}

TEST_F(SessionsTest, NotWrittenThroughTrackerSavesNothing) {
  Served served;
  Serve(served, {[](web::Session& session) { session.Set("a", 1); }});
  EXPECT_EQ(served.response.status, 0);
  // Reads the live headers, not the sent ones: no status went out, so this shows that the save
  // never even prepared a cookie.
  EXPECT_EQ(served.response.Headers().Values("Set-Cookie").size(), 0u);
}

TEST_F(SessionsTest, SessionOutlivesItsStep) {
  // A recovery step before the sessions step writes its answer after the sessions step has
  // been unwound; the callback must still find the session.
  web::Handler recovery = [](web::RequestContext& context, web::ResponseTracker& response) {
    try {
      // The exception thrown by the last handler passes through the sessions step and comes out of
      // this call.
      context.Proceed();
    } catch (const std::runtime_error&) {
      response.WriteStatus(500);
    }
  };
  web::Handler failing = [](web::Session& session) {
    // Changed before the throw, so the cookie is still sent along with the 500.
    session.Set("user", "ann");
    throw std::runtime_error("boom");
  };
  Served served;
  Serve(served, {recovery, failing});
  EXPECT_EQ(served.response.status, 500);
  std::vector<std::string_view> sent = served.SetCookies();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(SentValues(sent[0]), json({{"user", "ann"}}));
}

TEST_F(SessionsTest, InvalidCookieNameIsNeverSent) {
  Served served;
  // The name holds a space and a line break, and the break would begin a new header line if it
  // were sent. The save refuses the name and logs the error.
  Serve(served, {Using([](web::Session& s) { s.Set("a", 1); })}, {}, "bad name\r\nX: y");
  EXPECT_EQ(served.SetCookies().size(), 0u);
  EXPECT_EQ(served.log, ErrorLine("cookie: invalid cookie name"));
}

}  // namespace
