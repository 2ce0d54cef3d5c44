/*
 * Sends requests whose handlers throw through a real Application and checks what the client, the
 * log and the step in front of PanicRecovery see afterwards. Recovery::Serve builds the chain,
 * runs one GET request and leaves the results in its log, observed and response members, which the
 * tests read once it has returned or thrown. Report cuts the captured log into message and listing
 * for the assertions. An exception that is meant to get past PanicRecovery comes out of Serve
 * itself, so those tests wrap the call in EXPECT_THROW. Output adds up in a Recovery, so
 * table-driven tests make a new one for each case.
 */
#include "web/steps/recovery/panic_recovery.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <boost/context/fiber.hpp>  // forced_unwind, for either fiber implementation
#include <stdexcept>
#include <string>
#include <vector>

#include "base/html_escape.h"
#include "support/markup_text.h"
#include "support/response_recorder.h"
#include "support/run_dir.h"
#include "web/diagnostics/type_name.h"
#include "web/pipeline/application.h"
#include "web/pipeline/server_state.h"
#include "web/steps/recovery/request_refused.h"
#include "web/steps/recovery/service_unavailable.h"
#include "web/templates/failure_page.h"

namespace web {
namespace {

using testing_support::MakeRequest;
using testing_support::ResponseRecorder;
using testing_support::RunDir;
using testing_support::WithoutTags;

// The whole body, without a line end. The tests compare it exactly, except after a partial body,
// where it follows the text already written.
constexpr std::string_view kPlainAnswer = "500 Internal Server Error";

// CapturedLog is a ServerLog that writes into an in-memory file.
class CapturedLog {
 public:
  CapturedLog() : fd_(::memfd_create("server-log", MFD_CLOEXEC)), log_(fd_) {}
  ~CapturedLog() { ::close(fd_); }

  logging::ServerLog& Log() { return log_; }
  // Reads with pread, which takes its own offset and leaves the file's position alone, so a test
  // can call it several times and later log writes still land at the end. A read error ends the
  // loop just as the end of the file does.
  std::string Text() const {
    std::string text;
    char buffer[4096];
    for (off_t offset = 0;;) {
      ssize_t count = ::pread(fd_, buffer, sizeof buffer, offset);
      if (count <= 0) return text;
      text.append(buffer, static_cast<std::size_t>(count));
      offset += count;
    }
  }

 private:
  // Must stay declared before log_: members are initialized in declaration order, and log_ is
  // built from this descriptor.
  int fd_;
  logging::ServerLog log_;
};

// Observed is what the step in front of PanicRecovery sees once the rest of the chain returned.
struct Observed {
  // Stays false when an exception leaves the chain, because the observer sets it only after
  // Proceed has come back.
  bool returned = false;
  // The status the tracker recorded, which can differ from the one the client got: a failure after
  // a written 200 records 500.
  int recorded_status = 0;
};

// Recovery serves requests through [observer, PanicRecovery, handler] with the log captured.
struct Recovery {
  // The handler is taken by value and moved into the Application. A null failure_page means that
  // no FailurePage is provided, which is how a site without a page of its own is set up.
  void Serve(Handler handler, const std::string& mode = "development",
             FailurePage* failure_page = nullptr,
             std::vector<std::pair<std::string, std::string>> headers = {}) {
    SetServerMode(mode);
    Application app;
    app.Services().Provide(log.Log());
    if (failure_page != nullptr) app.Services().Provide(*failure_page);
    app.Services().Provide(observed);
    // Has to be added before PanicRecovery, since Proceed runs the steps added later. The two
    // lines after Proceed are skipped if anything escapes from them.
    app.AddMiddleware([](ResponseTracker& tracker, RequestContext& context, Observed& seen) {
      context.Proceed();
      seen.returned = true;
      seen.recorded_status = tracker.RecordedStatus();
    });
    app.AddMiddleware(PanicRecovery);
    app.SetAction(std::move(handler));
    Request request = MakeRequest("GET", "/fail", std::move(headers));
    app.ServeRequest(response, request);
  }

  // Report splits the log into the failure message of its PANIC line and the listing after it.
  std::pair<std::string, std::string> Report() const {
    // For a log of the tag, "PANIC: m", a line end and the frames, the result is "m" and the
    // frames. The first line end closes the message, so a message with a line break of its own
    // would be cut there.
    std::string text = log.Text();
    std::string prefix = std::string(logging::kServerLogTag) + "PANIC: ";
    EXPECT_TRUE(text.starts_with(prefix)) << text;
    std::size_t end = text.find('\n');
    // EXPECT_TRUE records a failure but does not return, so the prefix is tested again before the
    // text is cut by its length. A log in any other form gives two empty strings.
    if (!text.starts_with(prefix) || end == std::string::npos) return {};
    return {text.substr(prefix.size(), end - prefix.size()), text.substr(end + 1)};
  }

  // These members outlive the Application, which is local to Serve, so they can still be read when
  // Serve ended with an exception.
  CapturedLog log;
  Observed observed;
  ResponseRecorder response;
};

// The server mode is process-wide; every test leaves it as it found it.
class PanicRecoveryTest : public ::testing::Test {
 protected:
  // Runs even when a fatal assertion ends the test early, so the mode of an unfinished case does
  // not leak into the next test.
  void TearDown() override { SetServerMode("development"); }
};

// noinline gives the function a stack frame of its own for the listing to show. Tests compare the
// quoted text "FailWith: throw std::runtime_error(copy);" character for character, so renaming the
// function or the variable, or reformatting the throw, breaks them.
[[gnu::noinline]] void FailWith(const std::string& message) {
  std::string copy = message;
  throw std::runtime_error(copy);
}

// ExpectInOrder checks that the parts occur in the text one after another.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& parts) {
  // The search resumes behind the last match, so a part listed twice needs two occurrences:
  // "padding: 20px;" must be found once for h1 and once more for pre.
  std::size_t at = 0;
  for (const std::string& part : parts) {
    std::size_t found = text.find(part, at);
    // A fatal assertion returns from this helper only, which is why it returns void; the calling
    // test carries on with its own checks.
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << part << "\nin:\n"
                                        << text;
    at = found + part.size();
  }
}

TEST_F(PanicRecoveryTest, DevelopmentPage) {
  // Holds all five characters that need escaping in HTML: both angle brackets, the ampersand and
  // both kinds of quote.
  const std::string message = "<script>alert('x & \"y\"')</script>";
  const std::string escaped = "&lt;script&gt;alert(&#39;x &amp; &#34;y&#34;&#39;)&lt;/script&gt;";
  Recovery recovery;
  recovery.Serve([&] { FailWith(message); });

  auto [logged_message, listing] = recovery.Report();
  // The log gets the message raw; only the page escapes it.
  EXPECT_EQ(logged_message, message);
  // The first frame is the one that threw, in this file, not one of the runtime's throwing
  // functions.
  EXPECT_TRUE(listing.starts_with(std::string(__FILE__) + ":")) << listing;
  // Under its location a frame has a line made of a tab, the function's name, a colon and the
  // source text.
  EXPECT_NE(listing.find("\n\tFailWith: throw std::runtime_error(copy);\n"), std::string::npos)
      << listing;
  EXPECT_TRUE(listing.ends_with("\n")) << listing;

  EXPECT_EQ(recovery.response.status, 500);
  EXPECT_EQ(recovery.response.sent_headers.Get("Content-Type"), "text/html");
  const std::string& page = recovery.response.body;
  ExpectInOrder(page, {"<html>",
                       "<head>",
                       "<title>PANIC: " + escaped + "</title>",
                       "<style type=\"text/css\">",
                       "html, body {",
                       "font-family: \"Roboto\", sans-serif;",
                       "color: #333333;",
                       "background-color: #ea5343;",
                       "margin: 0px;",
                       "h1 {",
                       "color: #d04526;",
                       "background-color: #ffffff;",
                       "padding: 20px;",
                       "border-bottom: 1px dashed #2b3848;",
                       "pre {",
                       "margin: 20px;",
                       "padding: 20px;",
                       "border: 2px solid #2b3848;",
                       "background-color: #ffffff;",
                       "</style>",
                       "</head>",
                       "<body>",
                       "<h1>PANIC</h1>",
                       "<pre style=\"font-weight: bold;\">" + escaped + "</pre>",
                       "<pre>",
                       "</pre>",
                       "</body>",
                       "</html>"});
  // The listing block holds the listing as text; this file's frames are the site's.
  const std::size_t listing_start =
      page.find("</pre>\n<pre>") + std::string("</pre>\n<pre>").size();
  // The message block opens with a style attribute, so the search for a closing tag, a line end
  // and a bare opening tag finds the listing block. It runs to the last closing tag on the page.
  const std::string block = page.substr(listing_start, page.rfind("</pre>") - listing_start);
  // With the tags removed but the entities kept, the block must equal the escaped listing. That
  // proves that the highlighting adds only tags and that page and log show the same frames.
  EXPECT_EQ(WithoutTags(block), base::EscapeHtml(listing)) << block;
  EXPECT_TRUE(block.starts_with("<span class=\"site\">" + base::EscapeHtml(__FILE__) + ":"))
      << block;
  EXPECT_EQ(page.find("<!"), std::string::npos) << "no document-type declaration";
  EXPECT_EQ(page.find("charset"), std::string::npos);
  EXPECT_EQ(page.find(message), std::string::npos) << "unescaped message on the page";
  EXPECT_TRUE(recovery.observed.returned);
  EXPECT_EQ(recovery.observed.recorded_status, 500);
}

TEST_F(PanicRecoveryTest, PageOnlyInDevelopmentMode) {
  // The mode is matched exactly: "dev", "Development" and an empty mode all get the plain answer.
  struct {
    std::string mode;
    bool want_page;
  } cases[] = {
      {"development", true},  {"production", false}, {"dev", false},
      {"Development", false}, {"", false},
  };
  for (const auto& c : cases) {
    Recovery recovery;
    recovery.Serve([] { FailWith("m"); }, c.mode);
    const ResponseRecorder& response = recovery.response;
    EXPECT_EQ(response.status, 500) << "mode " << c.mode;
    if (c.want_page) {
      EXPECT_EQ(response.sent_headers.Get("Content-Type"), "text/html") << "mode " << c.mode;
      EXPECT_TRUE(response.body.starts_with("<html>")) << "mode " << c.mode;
    } else {
      // Has checks that the header is absent, which a comparison of its value with an empty text
      // would not prove.
      EXPECT_FALSE(response.sent_headers.Has("Content-Type")) << "mode " << c.mode;
      EXPECT_EQ(response.body, kPlainAnswer) << "mode " << c.mode;
    }
  }
}

TEST_F(PanicRecoveryTest, ProductionLogsTheSameReport) {
  Recovery recovery;
  // The mode decides the page, not the report: the log still has the unescaped message and the
  // source line.
  recovery.Serve([] { FailWith("<b>m</b>"); }, "production");
  auto [message, listing] = recovery.Report();
  EXPECT_EQ(message, "<b>m</b>");
  EXPECT_NE(listing.find("\n\tFailWith: throw std::runtime_error(copy);\n"), std::string::npos)
      << listing;
}

// No test provides this type, so a handler that asks for it fails while its arguments are looked
// up, before its body runs.
struct Missing {};

TEST_F(PanicRecoveryTest, FailureMessages) {
  // An exception gives its what() text and a thrown string gives itself, while a value of another
  // type such as 42 gives a fixed text. The last case fails in the chain rather than in the
  // handler, and is reported the same way.
  struct {
    std::string name;
    Handler handler;
    std::string want;
  } cases[] = {
      {"std::exception", [] { throw std::logic_error("logic"); }, "logic"},
      {"std::string", [] { throw std::string("a text"); }, "a text"},
      {"C string", [] { throw "a C text"; }, "a C text"},
      {"other value", [] { throw 42; }, "unknown failure"},
      {"missing input", [](Missing&) {}, "Value not found for type " + TypeName(typeid(Missing))},
  };
  for (const auto& c : cases) {
    Recovery recovery;
    // Uses the default development mode, because the message is looked for on the page as well as
    // in the log.
    recovery.Serve(c.handler);
    EXPECT_EQ(recovery.Report().first, c.want) << c.name;
    EXPECT_NE(recovery.response.body.find("<pre style=\"font-weight: bold;\">" +
                                          base::EscapeHtml(c.want) + "</pre>"),
              std::string::npos)
        << c.name << ": " << recovery.response.body;
  }
}

TEST_F(PanicRecoveryTest, FailureAfterPartOfTheBody) {
  struct {
    std::string mode;
    std::string want_body_start;
  } cases[] = {
      {"production", "partial " + std::string(kPlainAnswer)},
      {"development", "partial <html>"},
  };
  for (const auto& c : cases) {
    Recovery recovery;
    recovery.Serve(
        [](ResponseTracker& response) {
          // The status goes out before the failure, so the answer can only be appended: in
          // production the body becomes "partial 500 Internal Server Error".
          response.WriteStatus(200);
          response.WriteBody("partial ");
          FailWith("late");
        },
        c.mode);
    EXPECT_EQ(recovery.response.status, 200) << c.mode;
    EXPECT_TRUE(recovery.response.body.starts_with(c.want_body_start))
        << c.mode << ": " << recovery.response.body;
    // The client keeps its 200, but the tracker records 500, so a step in front can still tell
    // that the request failed.
    EXPECT_EQ(recovery.observed.recorded_status, 500) << c.mode;
  }
}

// A site's failure page answers in every mode but development; a page that cannot be rendered
// gives the plain answer and a line on the log after the report.
TEST_F(PanicRecoveryTest, SiteFailurePage) {
  struct {
    std::string name;
    std::string mode;
    std::string template_text;  // empty: no 500.html
    std::string want_type;      // empty: none set
    std::string want_body;      // for the development page, its start
    std::string want_log_after_report;
  } cases[] = {
      {"production", "production", "<h1>Sorry, {{site}}</h1>", "text/html; charset=utf-8",
       "<h1>Sorry, &lt;Ann&apos;s&gt; 😀</h1>", ""},
      {"any mode but development", "dev", "<h1>Sorry</h1>", "text/html; charset=utf-8",
       "<h1>Sorry</h1>", ""},
      {"an empty page", "production", "{{! nothing }}", "text/html; charset=utf-8", "", ""},
      {"development keeps its own page", "development", "<h1>Sorry</h1>", "text/html", "<html>",
       ""},
      {"a broken page", "production", "<h1>{{#site}}</h1>", "", std::string(kPlainAnswer),
       "[trellis] Failure page not rendered: "},
      {"a missing page", "production", "", "", std::string(kPlainAnswer),
       "[trellis] Failure page not rendered: "},
  };
  for (const auto& c : cases) {
    RunDir dir;
    // An empty text means that no file is written, so the case of an empty page uses a template
    // comment, which exists but renders to nothing.
    if (!c.template_text.empty()) dir.Write("templates/500.html", c.template_text);
    TemplateSet templates(dir.Path() + "/templates");
    // The template escapes the apostrophe as a named entity, where the development page writes a
    // numeric one. The emoji must pass through unchanged.
    FailurePage page(templates, "500", {{"site", "<Ann's> 😀"}});
    Recovery recovery;
    recovery.Serve([] { FailWith("<b>m</b>"); }, c.mode, &page);
    const ResponseRecorder& response = recovery.response;
    EXPECT_EQ(response.status, 500) << c.name;
    EXPECT_EQ(response.sent_headers.Get("Content-Type"), c.want_type) << c.name;
    // The development page goes on with a listing that varies, so only its start is compared;
    // other bodies must match in full.
    EXPECT_TRUE(c.mode == "development" ? response.body.starts_with(c.want_body)
                                        : response.body == c.want_body)
        << c.name << ": body = " << response.body << "; want " << c.want_body;
    EXPECT_EQ(recovery.Report().first, "<b>m</b>") << c.name;
    const std::string log = recovery.log.Text();
    // Finds the last tagged entry. At position 0 that is the report itself, so nothing follows it;
    // further on it is the line about the page. The tag must not occur in a source line quoted by
    // the listing, or the search would stop there.
    const std::size_t report_end = log.rfind("[trellis] ");
    const std::string last_line = report_end == 0 ? "" : log.substr(report_end);
    if (c.want_log_after_report.empty()) {
      EXPECT_EQ(last_line, "") << c.name << ": " << log;
    } else {
      EXPECT_TRUE(last_line.starts_with(c.want_log_after_report)) << c.name << ": " << log;
      EXPECT_NE(last_line.find("500.html"), std::string::npos) << c.name << ": " << log;
      EXPECT_TRUE(last_line.ends_with("\n")) << c.name << ": " << log;
    }
  }
}

// A service that cannot serve is no fault: 503 with Retry-After in every mode, the site's page
// when it has one, and its message as one standard-log line instead of a report.
TEST_F(PanicRecoveryTest, ServiceUnavailableAnswers503WithoutAReport) {
  const struct {
    std::string name;
    std::string mode;
    bool site_page;
    std::string want_type;
    std::string want_body;
  } cases[] = {
      {"development", "development", false, "text/plain; charset=utf-8", "503 Service Unavailable"},
      {"production", "production", false, "text/plain; charset=utf-8", "503 Service Unavailable"},
      {"the site's page", "production", true, "text/html; charset=utf-8", "<h1>Later</h1>"},
      {"the site's page in development", "development", true, "text/html; charset=utf-8",
       "<h1>Later</h1>"},
  };
  for (const auto& c : cases) {
    RunDir dir;
    // The page named 500 also serves the 503 answer; there is no separate template for it.
    dir.Write("templates/500.html", "<h1>Later</h1>");
    TemplateSet templates(dir.Path() + "/templates");
    FailurePage page(templates, "500");
    Recovery recovery;
    // The capture must begin before Serve and be fetched before the next case begins another, as
    // GoogleTest allows one stderr capture at a time.
    testing::internal::CaptureStderr();
    recovery.Serve([] { throw ServiceUnavailable("database unavailable: gone (error 2013)"); },
                   c.mode, c.site_page ? &page : nullptr);
    const std::string standard_log = testing::internal::GetCapturedStderr();
    const ResponseRecorder& response = recovery.response;
    EXPECT_EQ(response.status, 503) << c.name;
    EXPECT_EQ(response.sent_headers.Get("Retry-After"), std::to_string(kRetryAfterSeconds))
        << c.name;
    EXPECT_EQ(response.sent_headers.Get("Content-Type"), c.want_type) << c.name;
    EXPECT_EQ(response.body, c.want_body) << c.name;
    EXPECT_EQ(recovery.log.Text(), "") << c.name << ": a report for no fault";
    // Only the end is compared, from the space before the message, which leaves open what the line
    // starts with.
    EXPECT_TRUE(standard_log.ends_with(" database unavailable: gone (error 2013)\n"))
        << c.name << ": " << standard_log;
    // Exactly one line end means exactly one line, so the message is not logged twice.
    EXPECT_EQ(std::count(standard_log.begin(), standard_log.end(), '\n'), 1) << standard_log;
    EXPECT_TRUE(recovery.observed.returned) << c.name;
    EXPECT_EQ(recovery.observed.recorded_status, 503) << c.name;
  }
}

// A refused input is the client's fault: its status and message, no report, in every mode. A
// server error passed to OrRefuse is a fault like any other, and its reason stays in the report.
TEST_F(PanicRecoveryTest, RefusedInputIsAnsweredWithoutAReport) {
  constexpr char kText[] = "text/plain; charset=utf-8";
  constexpr char kJson[] = "application/json; charset=utf-8";
  const struct {
    std::string name;
    std::string mode;
    std::vector<std::pair<std::string, std::string>> headers;
    // The message and the status to answer with. A 4xx status is answered with the message itself,
    // while 500 takes the path of a fault and gives the client only the plain answer.
    base::Error error;
    int want_status;
    // A text answer adds a line end to the message; a JSON answer wraps it in an object and adds
    // none. Either an Accept or a Content-Type header naming JSON selects the JSON form.
    std::string want_type, want_body;
    bool want_report;
  } cases[] = {
      {"a body too long",
       "development",
       {},
       {"body over 1 MiB", 413},
       413,
       kText,
       "body over 1 MiB\n",
       false},
      {"a bad cursor, production",
       "production",
       {},
       {"before must be an id", 400},
       400,
       kText,
       "before must be an id\n",
       false},
      {"to a client that accepts JSON",
       "production",
       {{"Accept", "application/json"}},
       {"before must be an id", 400},
       400,
       kJson,
       R"({"error":"before must be an id"})",
       false},
      {"to a client that sent JSON",
       "production",
       {{"Content-Type", "application/json"}},
       {"not JSON at byte 3", 400},
       400,
       kJson,
       R"({"error":"not JSON at byte 3"})",
       false},
      {"an upload folder that fails",
       "production",
       {},
       {"cannot write var/uploads: full", 500},
       500,
       "",
       std::string(kPlainAnswer),
       true},
  };
  for (const auto& c : cases) {
    Recovery recovery;
    // OrRefuse throws for a Result that holds an error, so its value is never used here. Capturing
    // the case by reference is fine because Serve finishes within this iteration.
    recovery.Serve([&c] { (void)OrRefuse(base::Result<int>(c.error)); }, c.mode, nullptr,
                   c.headers);
    EXPECT_EQ(recovery.response.status, c.want_status) << c.name;
    // An empty want_type means that the type is not checked, unlike in SiteFailurePage, where it
    // means that none is set.
    if (!c.want_type.empty()) {
      EXPECT_EQ(recovery.response.sent_headers.Get("Content-Type"), c.want_type) << c.name;
    }
    EXPECT_EQ(recovery.response.body, c.want_body) << c.name;
    // One comparison covers both directions: the message is in the log exactly when the case wants
    // a report.
    EXPECT_EQ(recovery.log.Text().find(c.error.message) != std::string::npos, c.want_report)
        << c.name << ": " << recovery.log.Text();
    EXPECT_TRUE(recovery.observed.returned) << c.name;
  }
  // A Result with a value comes back as that value, without an exception.
  EXPECT_EQ(OrRefuse(base::Result<std::string>(std::string("fine"))), "fine");
}

TEST_F(PanicRecoveryTest, NoFailureNoReport) {
  Recovery recovery;
  // Writes a body without a status, which sends 200, and the tracker records the same.
  recovery.Serve([](ResponseTracker& response) { response.WriteBody("fine"); });
  EXPECT_EQ(recovery.log.Text(), "");
  EXPECT_EQ(recovery.response.status, 200);
  EXPECT_EQ(recovery.response.body, "fine");
  EXPECT_EQ(recovery.observed.recorded_status, 200);
}

TEST_F(PanicRecoveryTest, FailureWhileAnsweringIsNotCaught) {
  Handler handler = [](ResponseTracker& response) {
    // The callback runs when the first part of an answer is written. FailWith comes before any
    // write, so it is PanicRecovery's own answer that sets it off.
    response.OnBeforeWrite([](ResponseTracker&) { throw std::runtime_error("in callback"); });
    FailWith("first");
  };
  Recovery recovery;
  EXPECT_THROW(recovery.Serve(handler), std::runtime_error);
  // The report of the first failure is already in the log when the answer fails, so the second
  // exception does not hide it.
  EXPECT_EQ(recovery.Report().first, "first");
  EXPECT_FALSE(recovery.observed.returned);
}

TEST_F(PanicRecoveryTest, CoroutineUnwindingPassesThrough) {
  // Boost.Context throws this type to unwind the stack of a fiber that is being destroyed, and it
  // has to reach the fiber's entry. A step that catches values of any type, even 42, must
  // therefore let this one pass, with no report.
  Handler handler = [] { throw boost::context::detail::forced_unwind(nullptr); };
  Recovery recovery;
  EXPECT_THROW(recovery.Serve(handler), boost::context::detail::forced_unwind);
  EXPECT_EQ(recovery.log.Text(), "");
}

}  // namespace
}  // namespace web
