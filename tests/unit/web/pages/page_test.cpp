// Pages rendered with the request's flashes and CSRF token and the site's values.
#include "web/pages/page.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/response_recorder.h"
#include "support/run_dir.h"
#include "web/pages/pages.h"
#include "web/pipeline/application.h"
#include "web/steps/csrf/csrf_token.h"
#include "web/steps/sessions/session_codec.h"

namespace web {
namespace {

using nlohmann::json;
using testing_support::MakeRequest;
using testing_support::ResponseRecorder;
using testing_support::RunDir;

constexpr std::string_view kCookie = "session";

// PageTest is a small site: a layout that shows the flashes, a page with a form, and the
// session of one request, carried to the next through its cookie.
class PageTest : public testing::Test {
 protected:
  PageTest() {
    dir_.Write("templates/layout.html",
               "<title>{{title}} - {{site.name}}</title>"
               "{{#flashes}}<p>{{.}}</p>{{/flashes}}{{>*content}}<footer>{{site.year}}</footer>");
    dir_.Write("templates/form.html", "<input value=\"{{csrf_token}}\">{{text}}");
    dir_.Write("templates/bare.html",
               "{{site.name}}|{{csrf_token}}|{{#flashes}}{{.}};{{/flashes}}");
  }

  // Serve renders the template with the values as one request holding the cookie would, and
  // returns the body; the session's new cookie, if any, is kept for the next request. Without a
  // name it renders nothing, as a redirect would not.
  std::string Serve(const PageDefaults& defaults, std::string_view name, const json& values,
                    void (*before)(Session&) = nullptr) {
    Request request = MakeRequest("GET", "/", {{"Cookie", cookie_}});
    Session session(kCookie, request, log_, codec_);
    if (before != nullptr) before(session);
    ResponseRecorder recorder;
    ResponseTracker response(recorder);
    Page page(response, session, templates_, defaults);
    if (!name.empty()) page.Render(name, values);
    token_ = CsrfToken(session);
    if (session.Changed()) {
      HeaderMap headers;
      session.Save(headers);
      std::string set_cookie(headers.Get("Set-Cookie"));
      cookie_ = set_cookie.substr(0, set_cookie.find(';'));
    }
    changed_ = session.Changed();
    if (!name.empty()) {
      EXPECT_EQ(recorder.sent_headers.Get("Content-Type"), "text/html; charset=utf-8");
    }
    return recorder.body;
  }

  RunDir dir_;
  TemplateSet templates_{dir_.Path() + "/templates"};
  SessionCodec codec_{"secret"};
  logging::ServerLog log_;
  std::string cookie_;
  std::string token_;
  bool changed_ = false;
};

const PageDefaults kDefaults{.layout = "layout", .site = {{"name", "Notes"}, {"year", 2027}}};

TEST_F(PageTest, FlashesShowOnceThenAreGone) {
  Serve(kDefaults, "", json::object(), [](Session& session) {
    session.AddFlash("Saved <b>.");
    session.AddFlash("Again.");
  });
  EXPECT_EQ(Serve(kDefaults, "form", json::object()),
            "<title> - Notes</title><p>Saved &lt;b&gt;.</p><p>Again.</p><input value=\"" + token_ +
                "\"><footer>2027</footer>");
  EXPECT_EQ(Serve(kDefaults, "form", json::object()),
            "<title> - Notes</title><input value=\"" + token_ + "\"><footer>2027</footer>")
      << "the flashes a page showed are gone from the next";
  EXPECT_FALSE(changed_) << "a page without flashes, its token kept, leaves the session as it was";
}

TEST_F(PageTest, TokenIsTheSessionsAndStaysAcrossPages) {
  const std::string first = Serve(kDefaults, "bare", json::object());
  const std::string first_token = token_;
  EXPECT_EQ(first_token.size(), 44u);
  EXPECT_EQ(Serve(kDefaults, "bare", json::object()), first);
  EXPECT_EQ(token_, first_token) << "the token the form carries is the session's";
}

// Each case renders "bare" (or the layout around "form") with the defaults and the page values.
TEST_F(PageTest, PageValuesWinOverDefaults) {
  struct Case {
    std::string label;
    PageDefaults defaults;
    std::string name;
    json values;
    std::string want;  // with TOKEN for the session's token
  };
  const Case cases[] = {
      {"no layout", {.site = {{"name", "Notes"}}}, "bare", json::object(), "Notes|TOKEN|"},
      {"null values", {.site = {{"name", "Notes"}}}, "bare", json(), "Notes|TOKEN|"},
      {"page's site",
       {.site = {{"name", "Notes"}}},
       "bare",
       {{"site", {{"name", "Mine"}}}},
       "Mine|TOKEN|"},
      {"page's token and flashes",
       {},
       "bare",
       {{"csrf_token", "x"}, {"flashes", {"a", "b"}}},
       "|x|a;b;"},
      {"escaped values",
       kDefaults,
       "form",
       {{"title", "<Hi & \"you\">"}, {"text", "<i>'</i>"}},
       "<title>&lt;Hi &amp; &quot;you&quot;&gt; - Notes</title><input value=\"TOKEN\">"
       "&lt;i&gt;&apos;&lt;/i&gt;<footer>2027</footer>"},
      {"escaped site value",
       {.site = {{"name", "<A&B>"}}},
       "bare",
       json::object(),
       "&lt;A&amp;B&gt;|TOKEN|"},
  };
  for (const Case& c : cases) {
    cookie_.clear();
    std::string body = Serve(c.defaults, c.name, c.values);
    std::string want = c.want;
    if (auto at = want.find("TOKEN"); at != std::string::npos) want.replace(at, 5, token_);
    EXPECT_EQ(body, want) << c.label << ": Render(" << c.name << ", " << c.values.dump()
                          << ") = " << body << "; want " << want;
  }
}

TEST_F(PageTest, ValuesThatAreNoObjectAreRefused) {
  Request request = MakeRequest("GET", "/");
  Session session(kCookie, request, log_, codec_);
  ResponseRecorder recorder;
  ResponseTracker response(recorder);
  Page page(response, session, templates_, kDefaults);
  EXPECT_THROW(page.Render("form", json::array({1})), std::invalid_argument);
  EXPECT_EQ(recorder.status, 0) << "nothing written";
}

// The step offers a Page to the route's handlers, with the status the handler gives.
TEST_F(PageTest, StepOffersThePage) {
  Application app;
  Request request = MakeRequest("GET", "/");
  Session session(kCookie, request, log_, codec_);
  app.AddMiddleware([&session](RequestContext& context) {
    Provision provided = context.Provide(session);
    context.Proceed();
  });
  app.AddMiddleware(Pages(templates_, kDefaults));
  app.SetAction([](Page& page) { page.Render("form", {{"title", "New"}, {"text", "hi"}}, 422); });
  ResponseRecorder recorder;
  app.ServeRequest(recorder, request);
  EXPECT_EQ(recorder.status, 422);
  EXPECT_EQ(recorder.body, "<title>New - Notes</title><input value=\"" + CsrfToken(session) +
                               "\">hi<footer>2027</footer>");
}

}  // namespace
}  // namespace web
