#include "web/steps/files/static_file_handler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/response_recorder.h"
#include "support/run_dir.h"
#include "web/pipeline/application.h"
#include "web/pipeline/server_state.h"

namespace web {
namespace {

using testing_support::MakeRequest;
using testing_support::ReadFile;
using testing_support::ResponseRecorder;
using testing_support::RunDir;

using Headers = std::vector<std::pair<std::string, std::string>>;

// GCC 12 warns about designated initializers that leave members to their default initializers,
// which is exactly how option tables are meant to be written.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

TEST(StaticFileHandler, NormalisesAtCreation) {
  // The root has to be set before the handlers are built, because the relative rows expect it in
  // front: "public" becomes "/srv/app/public".
  SetRootDir("/srv/app");
  struct {
    std::string directory;
    // A prefix may be written with or without slashes at either end: "assets/" and "/assets//"
    // both become "/assets", while "/" becomes the empty prefix, the same as none at all.
    StaticFileOptions options;
    std::string want_directory;
    std::string want_prefix;
    std::string want_index;
  } cases[] = {
      {"public", {}, "/srv/app/public", "", "index.html"},
      {"./static/../public/", {}, "/srv/app/public", "", "index.html"},
      {"/var/www/../site/", {}, "/var/www/../site/", "", "index.html"},
      {"public", {.PathPrefix = "assets/"}, "/srv/app/public", "/assets", "index.html"},
      {"public", {.PathPrefix = "/assets//"}, "/srv/app/public", "/assets", "index.html"},
      {"public", {.PathPrefix = "/"}, "/srv/app/public", "", "index.html"},
      {"public", {.PathPrefix = "a/b"}, "/srv/app/public", "/a/b", "index.html"},
      {"public", {.IndexName = "default.htm"}, "/srv/app/public", "", "default.htm"},
  };
  for (const auto& c : cases) {
    // Only relative directories are cleaned. "./static/../public/" loses its dots and its last
    // slash, but the absolute "/var/www/../site/" has to come back exactly as it was given.
    StaticFileHandler handler(c.directory, c.options);
    EXPECT_EQ(handler.Directory(), c.want_directory) << c.directory;
    EXPECT_EQ(handler.Options().PathPrefix, c.want_prefix) << c.options.PathPrefix;
    EXPECT_EQ(handler.Options().IndexName, c.want_index) << c.options.IndexName;
  }
  // These two options are kept as written, unlike PathPrefix: the fallback path is not cleaned and
  // the excluded prefix keeps its last slash.
  StaticFileHandler kept("public", {.FallbackFile = "./x/../404.html", .ExcludePrefix = "/api/"});
  EXPECT_EQ(kept.Options().FallbackFile, "./x/../404.html");
  EXPECT_EQ(kept.Options().ExcludePrefix, "/api/");
}

// StaticFileHandlerTest serves a small public directory and captures the server log.
class StaticFileHandlerTest : public testing::Test {
 protected:
  // Holds what one request left behind. The headers are those the recorder saw sent, and the log
  // is the whole text the steps wrote for that request.
  struct Answer {
    ResponseRecorder recorder;
    std::string log;
    HeaderMap& headers() { return recorder.sent_headers; }
  };

  // Each file has its own content, so a body tells which file was served. The named pipe has no
  // writer: a plain blocking open for reading would wait on it for good, so a handler that opened
  // it that way would hang the test instead of failing it.
  StaticFileHandlerTest() {
    dir_.Write("public/css/site.css", "body { color: red }\n");
    dir_.Write("public/x.css", "x {}\n");
    dir_.Write("public/index.html", "<html>root</html>");
    dir_.Write("public/docs/index.html", "<html>docs</html>");
    dir_.Write("public/.hidden", "dot file");
    dir_.Write("public/templates/404.html", "<html>missing</html>");
    // Here index.html is a directory, so looking up the index of /nested/ succeeds in finding a
    // name but not a regular file.
    dir_.Write("public/nested/index.html/index.html", "nested");
    dir_.Mkdir("public/empty");
    // The space, ampersand and quote need different treatment in a URL and in HTML, which the
    // redirect test checks.
    dir_.Mkdir("public/a b&c'");
    dir_.Write("public/line\nbreak.txt", "line feed");
    dir_.Write("public/red\x1B[31m.txt", "escape");
    dir_.Write("public/back\\slash.txt", "backslash");
    dir_.Write("public/caf\xC3\xA9.txt", "utf-8");
    // Lies beside public, not in it. The body "outside" in an answer would mean that a target had
    // climbed out of the served directory.
    dir_.Write("secret.txt", "outside");
    ::mkfifo((dir_.Path() + "/public/pipe").c_str(), 0644);
  }

  // Each call builds a new handler over the same tree, so one test can compare several sets of
  // options.
  StaticFileHandler Handler(StaticFileOptions options = {}) const {
    return StaticFileHandler(dir_.Path() + "/public", std::move(options));
  }

  std::unique_ptr<Answer> Run(const StaticFileHandler& handler, std::string method,
                              std::string target, Headers headers = {}) {
    // The handler is copied into a one-element list of steps, so a single handler goes through the
    // same loop as a chain.
    return RunSteps({handler}, std::move(method), std::move(target), std::move(headers));
  }

  // RunSteps runs one request through a chain of the steps.
  std::unique_ptr<Answer> RunSteps(const std::vector<web::Handler>& steps, std::string method,
                                   std::string target, Headers headers = {}) {
    auto answer = std::make_unique<Answer>();
    std::string log_path = dir_.Path() + "/server.log";
    int fd = ::open(log_path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    {
      logging::ServerLog log(fd);
      Application app;
      app.Services().Provide(log);
      for (const web::Handler& step : steps) app.AddMiddleware(step);
      Request request = MakeRequest(std::move(method), std::move(target), std::move(headers));
      app.ServeRequest(answer->recorder, request);
    }
    ::close(fd);
    answer->log = ReadFile(log_path);
    return answer;
  }

  // googletest builds a new fixture for each test, so each test has its own RunDir object and
  // writes the tree again.
  RunDir dir_;
};

// Climbing above the top stops at public: "/css/../../x.css" goes up twice from one level down and
// still gives public/x.css. The log shows the decoded path as asked for, without the query and
// without cleaning, so "/%2e%2e/x.css" is logged as "/../x.css". Where an index is served the name
// is the cleaned one: "/docs/./" gives "/docs/index.html".
TEST_F(StaticFileHandlerTest, ServesFiles) {
  struct {
    std::string method;
    std::string target;
    std::string want_body;
    std::string want_log;  // the name after "[Static] Serving "
  } cases[] = {
      {"GET", "/css/site.css", "body { color: red }\n", "/css/site.css"},
      {"GET", "/css/site.css?v=3", "body { color: red }\n", "/css/site.css"},
      {"GET", "/docs/", "<html>docs</html>", "/docs/index.html"},
      {"GET", "/", "<html>root</html>", "/index.html"},
      {"GET", "/.hidden", "dot file", "/.hidden"},
      {"GET", "/../x.css", "x {}\n", "/../x.css"},
      {"GET", "/%2e%2e/x.css", "x {}\n", "/../x.css"},
      {"GET", "/css/../../x.css", "x {}\n", "/css/../../x.css"},
      {"GET", "//x.css", "x {}\n", "//x.css"},
      {"GET", "/..%2fx.css", "x {}\n", "/../x.css"},
      {"GET", "/docs/./", "<html>docs</html>", "/docs/index.html"},
      {"HEAD", "/css/site.css", "", "/css/site.css"},
      // Control bytes and the backslash are escaped, so the name cannot forge a line.
      {"GET", "/line%0Abreak.txt", "line feed", "/line\\x0Abreak.txt"},
      {"GET", "/red%1B%5B31m.txt", "escape", "/red\\x1B[31m.txt"},
      {"GET", "/back%5Cslash.txt", "backslash", "/back\\x5Cslash.txt"},
      {"GET", "/caf%C3%A9.txt", "utf-8", "/caf\xC3\xA9.txt"},
  };
  // One handler serves all the rows, so anything it wrongly kept from one request could show up in
  // the next.
  StaticFileHandler handler = Handler();
  for (const auto& c : cases) {
    auto answer = Run(handler, c.method, c.target);
    EXPECT_EQ(answer->recorder.status, 200) << c.method << " " << c.target;
    EXPECT_EQ(answer->recorder.body, c.want_body) << c.method << " " << c.target;
    // The whole log is compared, so a second line fails the row as much as a missing one does. A
    // HEAD request is logged like a GET although its body is empty.
    EXPECT_EQ(answer->log, "[trellis] [Static] Serving " + c.want_log + "\n")
        << c.method << " " << c.target;
  }
  auto css = Run(handler, "GET", "/css/site.css");
  EXPECT_EQ(css->headers().Get("Content-Type"), "text/css; charset=utf-8");
  // The content "body { color: red }\n" is 19 characters and a line feed, 20 bytes in all.
  // Changing the fixture's text means changing this number.
  EXPECT_EQ(css->headers().Get("Content-Length"), "20");
  EXPECT_EQ(css->headers().Get("Accept-Ranges"), "bytes");
  EXPECT_TRUE(css->headers().Has("Last-Modified"));
}

// Passing means leaving the response alone so that a later step can answer. Methods are compared
// with case, so "get" passes. ExcludePrefix is a plain text prefix, and "/c" excludes
// "/css/site.css", but PathPrefix has to end at a slash: "/assetsx.css" passes although removing
// "/assets" would leave the name of an existing file. The fallback page does not step in for a
// POST, for a directory without an index, or when its own file is absent.
TEST_F(StaticFileHandlerTest, Passes) {
  struct {
    std::string method;
    std::string target;
    StaticFileOptions options;
  } cases[] = {
      {"POST", "/css/site.css", {}},
      {"get", "/css/site.css", {}},
      {"PUT", "/css/site.css", {}},
      {"GET", "/missing.css", {}},
      {"GET", "/empty/", {}},
      {"GET", "/empty/", {.FallbackFile = "templates/404.html"}},
      {"GET", "/nested/", {}},  // the index is itself a directory
      {"GET", "/x%00.css", {}},
      {"GET", "/secret.txt", {}},
      {"GET", "/../secret.txt", {}},
      {"GET", "/css/site.css", {.ExcludePrefix = "/css"}},
      {"GET", "/css/site.css", {.ExcludePrefix = "/c"}},
      {"GET", "/x.css", {.PathPrefix = "/assets"}},
      {"GET", "/assetsx.css", {.PathPrefix = "/assets"}},
      {"GET", "/missing", {.FallbackFile = "templates/none.html"}},
      {"POST", "/missing", {.FallbackFile = "templates/404.html"}},
      // A FIFO is neither served nor waited on, asked for or configured as the fallback page.
      {"GET", "/pipe", {}},
      {"GET", "/missing", {.FallbackFile = "pipe"}},
  };
  for (const auto& c : cases) {
    auto answer = Run(Handler(c.options), c.method, c.target);
    // Status 0 is what the recorder holds when nothing was sent, so this tells a pass from an
    // answer of 404.
    EXPECT_EQ(answer->recorder.status, 0) << c.method << " " << c.target << " was answered";
    EXPECT_EQ(answer->recorder.body, "") << c.method << " " << c.target;
    EXPECT_EQ(answer->log, "") << c.method << " " << c.target;
  }
  // A directory that does not exist is no error when the handler is built. Requests to it pass
  // like any other miss.
  auto absent = Run(StaticFileHandler(dir_.Path() + "/no-such-dir"), "GET", "/x.css");
  EXPECT_EQ(absent->recorder.status, 0);
}

// The prefix is removed before the lookup and before logging: "/assets/docs/" becomes "/docs/" and
// is logged as "/docs/index.html". The fallback page is logged by its configured name, without a
// leading slash, and is used only when the target itself gives no file, so "/x.css" still gets its
// own content.
TEST_F(StaticFileHandlerTest, Options) {
  struct {
    std::string target;
    StaticFileOptions options;
    std::string want_body;
    std::string want_log;
  } cases[] = {
      {"/assets/x.css", {.PathPrefix = "assets/"}, "x {}\n", "[Static] Serving /x.css"},
      {"/assets/docs/",
       {.PathPrefix = "/assets"},
       "<html>docs</html>",
       "[Static] Serving /docs/index.html"},
      {"/missing",
       {.FallbackFile = "templates/404.html"},
       "<html>missing</html>",
       "[Static] Serving templates/404.html"},
      {"/x%00.css",
       {.FallbackFile = "templates/404.html"},
       "<html>missing</html>",
       "[Static] Serving templates/404.html"},
      {"/x.css", {.FallbackFile = "templates/404.html"}, "x {}\n", "[Static] Serving /x.css"},
      {"/x.css", {.SkipServeLog = true}, "x {}\n", ""},
      {"/css/site.css",
       {.ExcludePrefix = "/docs"},
       "body { color: red }\n",
       "[Static] Serving /css/site.css"},
      {"/docs/", {.IndexName = "../x.css"}, "x {}\n", "[Static] Serving /x.css"},
  };
  for (const auto& c : cases) {
    auto answer = Run(Handler(c.options), "GET", c.target);
    EXPECT_EQ(answer->recorder.status, 200) << c.target;
    EXPECT_EQ(answer->recorder.body, c.want_body) << c.target;
    // An empty want_log stands for a wholly empty log, as with SkipServeLog. Otherwise the tag and
    // the line feed are added here.
    EXPECT_EQ(answer->log, c.want_log.empty() ? "" : "[trellis] " + c.want_log + "\n") << c.target;
  }
}

TEST_F(StaticFileHandlerTest, ExpiresOnEveryServedAnswer) {
  StaticFileHandler handler = Handler({.ExpiresFunc = [] { return std::string("tomorrow"); }});
  auto ok = Run(handler, "GET", "/x.css");
  EXPECT_EQ(ok->headers().Get("Expires"), "tomorrow");
  // Sending back the date of the first answer makes the second request match the file's own time,
  // whatever the clock says.
  std::string last_modified(ok->headers().Get("Last-Modified"));
  auto not_modified = Run(handler, "GET", "/x.css", {{"If-Modified-Since", last_modified}});
  EXPECT_EQ(not_modified->recorder.status, 304);
  EXPECT_EQ(not_modified->headers().Get("Expires"), "tomorrow");
  // A 304 is logged as served although it carries no file content.
  EXPECT_EQ(not_modified->log, "[trellis] [Static] Serving /x.css\n");
  // A redirect serves no file, so it must not carry the expiry meant for one.
  auto redirect = Run(handler, "GET", "/docs");
  EXPECT_FALSE(redirect->headers().Has("Expires"));
  EXPECT_FALSE(Run(Handler(), "GET", "/x.css")->headers().Has("Expires"));
}

// A directory asked for without its last slash is redirected to the cleaned path with a slash, and
// the query is put back after it: "/docs?page=2" becomes "/docs/?page=2". The double slash in
// "//docs" has to be collapsed, because a browser reads a Location that starts with two slashes as
// a host name. Location holds the URL unescaped for HTML, while the link in the body has the same
// URL escaped, so "&" appears there as "&amp;".
TEST_F(StaticFileHandlerTest, RedirectsToTheDirectory) {
  struct {
    std::string method;
    std::string target;
    StaticFileOptions options;
    std::string want_location;
    std::string want_body;
  } cases[] = {
      {"GET", "/docs", {}, "/docs/", "<a href=\"/docs/\">Found</a>.\n\n"},
      {"GET", "/docs?page=2", {}, "/docs/?page=2", "<a href=\"/docs/?page=2\">Found</a>.\n\n"},
      {"HEAD", "/docs", {}, "/docs/", ""},
      {"HEAD", "/docs?page=2", {}, "/docs/?page=2", ""},
      {"GET", "/x/../docs", {}, "/docs/", "<a href=\"/docs/\">Found</a>.\n\n"},
      {"GET", "/x/%2E%2E/docs", {}, "/docs/", "<a href=\"/docs/\">Found</a>.\n\n"},
      {"GET", "//docs", {}, "/docs/", "<a href=\"/docs/\">Found</a>.\n\n"},
      {"GET", "/docs/.", {}, "/docs/", "<a href=\"/docs/\">Found</a>.\n\n"},
      {"GET",
       "/docs?q=<a>&b=\"'",
       {},
       "/docs/?q=<a>&b=\"'",
       "<a href=\"/docs/?q=&lt;a&gt;&amp;b=&#34;&#39;\">Found</a>.\n\n"},
      {"GET", "/a%20b&c'", {}, "/a%20b&c'/", "<a href=\"/a%20b&amp;c&#39;/\">Found</a>.\n\n"},
      {"GET",
       "/assets",
       {.PathPrefix = "/assets"},
       "/assets/",
       "<a href=\"/assets/\">Found</a>.\n\n"},
      {"GET", "/", {.PathPrefix = "/"}, "", ""},
  };
  for (const auto& c : cases) {
    auto answer = Run(Handler(c.options), c.method, c.target);
    // An empty location marks a row that must not redirect. With the prefix "/" the target "/" is
    // already the directory itself, and a redirect would lead back to the same address.
    if (c.want_location.empty()) {
      EXPECT_NE(answer->recorder.status, 302) << c.target;
      continue;
    }
    EXPECT_EQ(answer->recorder.status, 302) << c.method << " " << c.target;
    EXPECT_EQ(answer->headers().Get("Location"), c.want_location) << c.method << " " << c.target;
    EXPECT_EQ(answer->recorder.body, c.want_body) << c.method << " " << c.target;
    EXPECT_FALSE(answer->headers().Has("Content-Type")) << c.method << " " << c.target;
    // Redirects leave no line on the log, which is kept for files that were served.
    EXPECT_EQ(answer->log, "") << c.method << " " << c.target;
  }
}

// The server runs a step over static/ and then, when no route matched, a step over the same tree
// with the fallback page: the second answers as if it were alone.
TEST_F(StaticFileHandlerTest, FallbackStepAfterAStepOverTheSameTree) {
  struct {
    std::string first_directory;  // below the run directory
    std::string method;
    std::string target;
    int want_status;
    std::string want_body;
    std::string want_log;  // the name after "[Static] Serving "
  } cases[] = {
      {"public", "GET", "/missing", 200, "<html>missing</html>", "templates/404.html"},
      {"public", "HEAD", "/missing", 200, "", "templates/404.html"},
      {"public", "GET", "/no/such/page?x=1", 200, "<html>missing</html>", "templates/404.html"},
      {"public", "GET", "/x%00.css", 200, "<html>missing</html>", "templates/404.html"},
      {"public", "GET", "/x.css", 200, "x {}\n", "/x.css"},
      {"public", "GET", "/docs", 302, "<a href=\"/docs/\">Found</a>.\n\n", ""},
      {"public", "GET", "/docs/", 200, "<html>docs</html>", "/docs/index.html"},
      // A directory without its index passes both steps: the fallback page is not for it.
      {"public", "GET", "/empty/", 0, "", ""},
      {"public", "GET", "/nested/", 0, "", ""},
      {"public", "POST", "/missing", 0, "", ""},
      // What the first step found missing in another tree is looked up in this one.
      {"other", "GET", "/x.css", 200, "x {}\n", "/x.css"},
      {"other", "GET", "/docs/", 200, "<html>docs</html>", "/docs/index.html"},
      {"other", "GET", "/missing", 200, "<html>missing</html>", "templates/404.html"},
  };
  // This directory stays empty, so the first step misses every target in it. A miss noted without
  // its directory would make the second step give up on "/x.css", which does exist in public.
  dir_.Mkdir("other");
  for (const auto& c : cases) {
    // Built without a fallback page, so it passes on a miss and leaves the answer to the second
    // step.
    StaticFileHandler first(dir_.Path() + "/" + c.first_directory);
    auto answer =
        RunSteps({first, Handler({.FallbackFile = "templates/404.html"})}, c.method, c.target);
    std::string request = c.first_directory + ": " + c.method + " " + c.target;
    // The fallback page goes out with status 200, not 404.
    EXPECT_EQ(answer->recorder.status, c.want_status) << request;
    EXPECT_EQ(answer->recorder.body, c.want_body) << request;
    EXPECT_EQ(answer->log,
              c.want_log.empty() ? "" : "[trellis] [Static] Serving " + c.want_log + "\n")
        << request;
  }
}

// Within one request the fallback step trusts the miss the step before it saw; the next request
// looks again and finds the file that has appeared since. The step that noted the miss keeps the
// note with the request and returns: the rest of the chain does not run inside it.
TEST_F(StaticFileHandlerTest, MissIsNotedForOneRequestOnly) {
  StaticFileHandler first = Handler();
  bool inside_first = false;
  web::Handler watched_first = [&](RequestContext& context, ResponseTracker& response,
                                   Request& request, logging::ServerLog& log) {
    inside_first = true;
    first(context, response, request, log);
    inside_first = false;
  };
  int appeared = 0;
  bool appeared_inside_first = false;
  web::Handler appear = [&] {
    dir_.Write("public/late.css", "late {}\n");
    ++appeared;
    appeared_inside_first = inside_first;
  };
  StaticFileHandler fallback = Handler({.FallbackFile = "templates/404.html"});
  auto same_request = RunSteps({watched_first, appear, fallback}, "GET", "/late.css");
  EXPECT_EQ(same_request->recorder.body, "<html>missing</html>");
  EXPECT_EQ(appeared, 1);
  EXPECT_FALSE(appeared_inside_first);
  auto next_request = RunSteps({first, fallback}, "GET", "/late.css");
  EXPECT_EQ(next_request->recorder.body, "late {}\n");
  EXPECT_EQ(next_request->log, "[trellis] [Static] Serving /late.css\n");
}

// Names around the room the note has for one, and paths reaching the longest a path can be,
// still end at the fallback page.
TEST_F(StaticFileHandlerTest, FallbackForLongNames) {
  StaticFileHandler first = Handler();
  StaticFileHandler fallback = Handler({.FallbackFile = "templates/404.html"});
  const std::size_t directory = first.Directory().size();
  constexpr std::size_t kRoom = MissedFile::kNameRoom;
  constexpr std::size_t kLongest = PATH_MAX;
  std::vector<std::size_t> name_lengths = {kRoom - 1, kRoom, kRoom + 1};
  for (std::size_t path : {kLongest - 2, kLongest - 1, kLongest, kLongest + 1, 3 * kLongest}) {
    name_lengths.push_back(path - directory);
  }
  for (std::size_t length : name_lengths) {
    std::string target = "/" + std::string(length - 1, 'a');
    auto answer = RunSteps({first, fallback}, "GET", target);
    EXPECT_EQ(answer->recorder.status, 200) << length;
    EXPECT_EQ(answer->recorder.body, "<html>missing</html>") << length;
  }
}

TEST_F(StaticFileHandlerTest, ClosesEveryFileItOpens) {
  // The iterator itself holds a descriptor on the directory while it counts. It is included in
  // both counts, so it cancels out.
  auto open_fds = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  StaticFileHandler handler = Handler({.FallbackFile = "templates/404.html"});
  auto before = open_fds();
  // The targets take different ways out of the handler: a file, a redirect, an index, a directory
  // without one, the fallback page, and an index that is a directory. Each may have opened
  // something before it decided.
  for (std::string target : {"/x.css", "/docs", "/docs/", "/empty/", "/missing", "/nested/"}) {
    // The answer is not needed. RunSteps closes the log file it opens, so a difference in the
    // count comes from the handler.
    Run(handler, "GET", target);
  }
  EXPECT_EQ(open_fds(), before);
}

}  // namespace
}  // namespace web
