/*
 * Runs requests through the session middleware, the CSRF step and a last handler, and checks which
 * ones reach that handler. The step lets GET, HEAD, OPTIONS and TRACE through and asks other
 * methods for proof. Sec-Fetch-Site or Origin decides where present; otherwise a token from the
 * header or a form field must equal the one in the session. The fixture's codec both makes the
 * session cookie and reads it back. The server mode is shared by the whole process, so each test
 * sets it through InMode, which restores it.
 */
#include "web/steps/csrf/csrf_protection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/response_recorder.h"
#include "web/pipeline/application.h"
#include "web/pipeline/response_tracker.h"
#include "web/pipeline/server_state.h"
#include "web/steps/sessions/session_middleware.h"

namespace {

// A fixed clock for the session codec, so that encoding and reading a cookie do not depend on the
// time of the run.
constexpr std::int64_t kNow = 1700000000;
const std::string kName = "trellis_session";
// The token has 44 characters, the last one "=" at index 43. The cases below cut, extend or escape
// it at that point.
const std::string kToken = "q83vASNFZ4mrze8BI0VniavN7wEjRWeJq83vASNFZ4k=";
const std::string kFormType = "application/x-www-form-urlencoded";

// StringBody is a request body held in memory.
class StringBody final : public web::BodySource {
 public:
  explicit StringBody(std::string body) : body_(std::move(body)) {}
  bool ReadBody(std::string& out, std::size_t limit) override {
    // At most limit bytes are appended, and false reports that the body was longer: with "abcde"
    // and a limit of 3, out gains "abc" and the result is false.
    out.append(body_, 0, limit);
    return body_.size() <= limit;
  }

 private:
  std::string body_;
};

class CsrfProtectionTest : public testing::Test {
 protected:
  // Serve runs one request through sessions, the CSRF step and a handler that answers 200 "ran";
  // the request carries a session holding kToken when with_session is set.
  testing_support::ResponseRecorder Serve(const std::string& method,
                                          std::vector<std::pair<std::string, std::string>> headers,
                                          const std::string& body, bool with_session) {
    // Declared before the application, so the log is destroyed after it.
    logging::ServerLog log;
    web::Application app;
    app.Services().Provide(log);
    // Sessions must come before the CSRF step, which compares against the token held in the
    // session. The handler comes last, so "ran" in the body shows that the step let the request
    // through.
    app.AddMiddleware(web::SessionMiddleware(kName, codec_));
    app.AddMiddleware(web::CsrfProtection());
    app.AddMiddleware([](web::ResponseTracker& response) { response.WriteBody("ran"); });
    if (with_session) {
      // The cookie is encoded with the same codec and name that the middleware got, so it can be
      // read back. The headers are taken by value, which lets this line add to them without
      // changing the caller's table.
      headers.emplace_back("Cookie",
                           kName + "=" + codec_.Encode(kName, {{"_csrf", kToken}}).Value());
    }
    web::Request request = testing_support::MakeRequest(method, "/form", headers);
    StringBody source(body);
    // The request is given a pointer to source, so source has to live until ServeRequest returns.
    request.SetBodySource(&source);
    testing_support::ResponseRecorder response;
    app.ServeRequest(response, request);
    return response;
  }

  // Each test gets a new codec with the same secret and the fixed clock.
  web::SessionCodec codec_{"secret", [] { return kNow; }};
};

// InMode runs the test body under a server mode and gives the previous one back.
class InMode {
 public:
  // The old mode is saved in the initializer, before the body sets the new one. Guards must end in
  // reverse order of creation, as nested scopes do, or the wrong mode is restored.
  explicit InMode(std::string mode) : saved_(web::ServerMode()) { web::SetServerMode(mode); }
  ~InMode() { web::SetServerMode(saved_); }

 private:
  std::string saved_;
};

// A header naming another site refuses the request even with a valid token, and "same-site" or a
// "null" origin is not enough. A forged token header is refused although the form field is right,
// so the field is no fallback for it. The field counts only in a form body within the limit and
// with a session present; stray bytes or a bad escape in other fields do not spoil it.
TEST_F(CsrfProtectionTest, RefusesOtherSites) {
  InMode production("production");
  // The "=" at index 43 is sent as "%3D", so the field matches only once it has been decoded.
  const std::string kField = "csrf_token=" + std::string(kToken).replace(43, 1, "%3D");
  struct {
    std::string label;
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool with_session;
    int want_status;
  } cases[] = {
      {"GET from another site", "GET", {{"Sec-Fetch-Site", "cross-site"}}, "", false, 200},
      {"HEAD, nothing", "HEAD", {}, "", false, 200},
      {"OPTIONS, nothing", "OPTIONS", {}, "", false, 200},
      {"TRACE, nothing", "TRACE", {}, "", false, 200},
      {"lower-case get is another method", "get", {}, "", false, 403},
      {"POST, nothing", "POST", {}, "", false, 403},
      {"POST, nothing, a session with a token", "POST", {}, "", true, 403},
      {"PUT, nothing", "PUT", {}, "", false, 403},
      {"DELETE, nothing", "DELETE", {}, "", false, 403},
      {"PATCH, nothing", "PATCH", {}, "", false, 403},
      {"same origin", "POST", {{"Sec-Fetch-Site", "same-origin"}}, "", false, 200},
      {"typed by the user", "POST", {{"Sec-Fetch-Site", "none"}}, "", false, 200},
      {"same site", "POST", {{"Sec-Fetch-Site", "same-site"}}, "", false, 403},
      {"cross site, with a valid token",
       "POST",
       {{"Sec-Fetch-Site", "cross-site"}, {"X-CSRF-Token", kToken}},
       "",
       true,
       403},
      {"own origin", "POST", {{"Origin", "http://a.test"}, {"Host", "a.test"}}, "", false, 200},
      {"other origin",
       "POST",
       {{"Origin", "https://evil.example"}, {"Host", "a.test"}},
       "",
       false,
       403},
      {"other origin, with a valid token",
       "POST",
       {{"Origin", "https://evil.example"}, {"Host", "a.test"}, {"Content-Type", kFormType}},
       kField,
       true,
       403},
      {"null origin", "POST", {{"Origin", "null"}, {"Host", "a.test"}}, "", false, 403},
      {"token header", "POST", {{"X-CSRF-Token", kToken}}, "", true, 200},
      {"token header, no session", "POST", {{"X-CSRF-Token", kToken}}, "", false, 403},
      {"token header, short", "POST", {{"X-CSRF-Token", kToken.substr(0, 43)}}, "", true, 403},
      {"token header, long", "POST", {{"X-CSRF-Token", kToken + "A"}}, "", true, 403},
      {"token header, empty", "POST", {{"X-CSRF-Token", ""}}, "", true, 403},
      {"token header wins over the field",
       "POST",
       {{"X-CSRF-Token", "forged"}, {"Content-Type", kFormType}},
       kField,
       true,
       403},
      {"form field", "POST", {{"Content-Type", kFormType}}, "a=1&" + kField + "&b=2", true, 200},
      {"form field, with charset",
       "POST",
       {{"Content-Type", "Application/X-WWW-Form-Urlencoded; charset=utf-8"}},
       kField,
       true,
       200},
      {"form field, forged", "POST", {{"Content-Type", kFormType}}, "csrf_token=forged", true, 403},
      {"form field, no session", "POST", {{"Content-Type", kFormType}}, kField, false, 403},
      {"form field, other type", "POST", {{"Content-Type", "text/plain"}}, kField, true, 403},
      {"form field beyond the limit",
       "POST",
       {{"Content-Type", kFormType}},
       "a=" + std::string(web::kCsrfFormLimit, 'x') + "&" + kField,
       true,
       403},
      {"form field, invalid UTF-8 around it",
       "POST",
       {{"Content-Type", kFormType}},
       "a=\xff\xfe&" + kField + "&b=%zz",
       true,
       200},
  };
  for (const auto& c : cases) {
    testing_support::ResponseRecorder got = Serve(c.method, c.headers, c.body, c.with_session);
    EXPECT_EQ(got.status, c.want_status) << c.label << ": status; body " << got.body;
    // A refusal must carry the fixed production text; anything else must show the handler's own
    // body.
    if (c.want_status == 403) {
      EXPECT_EQ(got.body, "Forbidden: cross-site request refused.\n") << c.label << ": body";
      EXPECT_EQ(got.sent_headers.Get("Content-Type"), "text/plain; charset=utf-8") << c.label;
    } else {
      EXPECT_EQ(got.body, "ran") << c.label << ": body";
    }
  }
}

}  // namespace

// The same request is sent under both modes. Development adds the reason to the body, while
// production gives one text for all three, so a client there cannot tell which check failed.
TEST_F(CsrfProtectionTest, DevelopmentNamesTheMissingProof) {
  const std::string kProduction = "Forbidden: cross-site request refused.\n";
  struct {
    std::string label;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string want_development;
  } cases[] = {
      {"no Origin, no Sec-Fetch-Site, no token",
       {},
       "Forbidden: cross-site request refused: no Origin or Sec-Fetch-Site header and no CSRF "
       "token.\n"},
      {"a foreign origin",
       {{"Origin", "https://evil.example"}, {"Host", "a.test"}},
       "Forbidden: cross-site request refused: Origin or Sec-Fetch-Site names another site.\n"},
      {"a wrong token",
       {{"X-CSRF-Token", "forged"}},
       "Forbidden: cross-site request refused: the CSRF token does not match the session's.\n"},
  };
  for (const auto& c : cases) {
    {
      // The inner block ends the development mode before the production guard saves and sets its
      // own.
      InMode development("development");
      // The session is present in every case, so the forged token fails by not matching and not
      // for want of a session.
      EXPECT_EQ(Serve("POST", c.headers, "", true).body, c.want_development) << c.label;
    }
    InMode production("production");
    testing_support::ResponseRecorder got = Serve("POST", c.headers, "", true);
    EXPECT_EQ(got.status, 403) << c.label;
    EXPECT_EQ(got.body, kProduction) << c.label;
  }
}
