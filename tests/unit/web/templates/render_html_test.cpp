// Pages rendered into a response, and broken templates answered by the recovery step.
#include "web/templates/render_html.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "support/response_recorder.h"
#include "support/run_dir.h"
#include "web/pipeline/application.h"
#include "web/pipeline/server_state.h"
#include "web/steps/recovery/panic_recovery.h"

namespace web {
namespace {

using nlohmann::json;
using testing_support::MakeRequest;
using testing_support::ResponseRecorder;
using testing_support::RunDir;

// The third row is an empty template: it still sends status 200 and the HTML type, so an empty
// body does not pass for a response that was never written.
TEST(RenderHtml, WritesThePageWithItsType) {
  struct Case {
    std::string text;
    int status;
    std::string want_body;
  };
  const Case cases[] = {
      {"<p>{{v}}</p>", 200, "<p>&lt;Ann&gt; 😀</p>"},
      {"<h1>Not here: {{v}}</h1>", 404, "<h1>Not here: &lt;Ann&gt; 😀</h1>"},
      {"", 200, ""},
  };
  for (const Case& c : cases) {
    RunDir dir;
    dir.Write("templates/page.html", c.text);
    TemplateSet templates(dir.Path() + "/templates");
    ResponseRecorder recorder;
    ResponseTracker response(recorder);
    // The value has both markup and an emoji: "<Ann>" must come out as "&lt;Ann&gt;", while the
    // bytes of the emoji pass unchanged.
    RenderHtml(response, templates, "page", {{"v", "<Ann> 😀"}}, c.status);
    EXPECT_EQ(recorder.status, c.status) << "RenderHtml(" << c.text << ") status";
    EXPECT_EQ(recorder.body, c.want_body)
        << "RenderHtml(" << c.text << ") = " << recorder.body << "; want " << c.want_body;
    EXPECT_EQ(recorder.sent_headers.Get("Content-Type"), "text/html; charset=utf-8")
        << "RenderHtml(" << c.text << ") Content-Type";
  }
}

// A template broken at request time leaves the response unwritten, so that the recovery step
// answers 500: with the message on the development page, without it in production.
TEST(RenderHtml, BrokenTemplateAnswers500) {
  struct Case {
    std::string mode;
    std::string want_in_body;
    std::string not_in_body;
  };
  // The recovery page does its own escaping and writes a quote as &#34;, where a template would
  // write &quot;. The "<ul>" that must be absent is the page's first line: finding it would mean
  // that part of the broken page had reached the response.
  const Case cases[] = {
      {"development", "page.html:2: Unclosed section &#34;items&#34;", "<ul>"},
      {"production", "500 Internal Server Error", "page.html"},
  };
  for (const Case& c : cases) {
    SetServerMode(c.mode);
    RunDir dir;
    // The section opens on the second line and is never closed, which is where the ":2" of the
    // wanted message comes from. Nothing loads the template beforehand, so the failure first shows
    // while the request is served.
    dir.Write("templates/page.html", "<ul>\n{{#items}}<li>{{.}}</li>\n");
    TemplateSet templates(dir.Path() + "/templates");
    Application app;
    app.AddMiddleware(PanicRecovery);
    // The action holds templates by reference, so the set has to live until ServeRequest returns.
    app.SetAction([&](ResponseTracker& response) {
      RenderHtml(response, templates, "page", json::object());
    });
    ResponseRecorder recorder;
    Request request = MakeRequest("GET", "/");
    app.ServeRequest(recorder, request);
    EXPECT_EQ(recorder.status, 500) << c.mode;
    EXPECT_NE(recorder.body.find(c.want_in_body), std::string::npos)
        << c.mode << ": body = " << recorder.body << "; want it to hold " << c.want_in_body;
    EXPECT_EQ(recorder.body.find(c.not_in_body), std::string::npos)
        << c.mode << ": body = " << recorder.body << "; want it without " << c.not_in_body;
  }
  // The mode outlives the test, and the last row leaves it at production. Later tests in the same
  // process would run in that mode without this reset.
  SetServerMode("development");
}

}  // namespace
}  // namespace web
