// Pages of the running server as headless Chromium renders them. Screenshots are saved in
// screenshots/ under the tests' build folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/run_dir.h"
#include "support/server_process.h"

namespace {

using testing_support::FindOnPath;
using testing_support::ProgramRun;
using testing_support::ReadFile;
using testing_support::RunDir;
using testing_support::RunProgram;
using testing_support::ServerConfig;
using testing_support::TestServer;

constexpr auto kBrowserTimeout = std::chrono::seconds(60);
// The failure message of /_test/browser/fail as the DOM serialises it.
constexpr char kSerialisedMessage[] =
    "&lt;script&gt;document.title='script ran'&lt;/script&gt; &amp; more";

// HeadlessChromium runs one browser per page, each with a fresh profile inside a run directory.
class HeadlessChromium {
 public:
  HeadlessChromium() : binary_(FindOnPath("chromium")) {}

  bool Found() const { return !binary_.empty(); }

  // DumpDom returns the document as serialised after its scripts ran, or "" on failure.
  std::string DumpDom(const std::string& url) { return Run({"--dump-dom", url}).out; }

  // Screenshot saves a PNG of the page at the path.
  void Screenshot(const std::string& url, const std::string& png) {
    Run({"--window-size=1024,768", "--screenshot=" + png, url});
  }

 private:
  // Run runs the browser with the common options and the arguments, and fails the test when it
  // does not end well within the time limit.
  ProgramRun Run(std::vector<std::string> arguments) {
    std::vector<std::string> argv = {
        binary_,
        "--headless",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--user-data-dir=" + profiles_.Path() + "/profile-" + std::to_string(runs_++)};
    // The browser's sandbox refuses to run as root.
    if (::geteuid() == 0) argv.push_back("--no-sandbox");
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const std::string err = profiles_.Path() + "/stderr.log";
    ProgramRun run = RunProgram(argv, kBrowserTimeout, err);
    EXPECT_EQ(run.status, 0) << "chromium " << arguments.front() << " failed (-1: timed out); "
                             << ReadFile(err);
    return run;
  }

  std::string binary_;
  RunDir profiles_;
  int runs_ = 0;
};

// BrowserTest renders pages of a test server; each test names its screenshot.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!browser_.Found()) GTEST_SKIP() << "chromium is not on PATH; scripts/setup installs it";
  }

  // Start runs the test server in the mode, with the shipped fallback page.
  void Start(const std::string& mode) {
    server_.emplace(ServerConfig::Defaults(),
                    std::map<std::string, std::string>{{"TRELLIS_MODE", mode}});
    server_->dir.Write("static/templates/404.html", ShippedFallbackPage());
  }

  std::string Url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(server_->port) + target;
  }

  // Render returns the page's DOM and saves its screenshot as screenshots/NAME.png.
  std::string Render(const std::string& target, const std::string& name) {
    std::filesystem::create_directories("screenshots");
    const std::string png = std::filesystem::absolute("screenshots/" + name + ".png");
    browser_.Screenshot(Url(target), png);
    EXPECT_EQ(ReadFile(png).substr(0, 8), "\x89PNG\r\n\x1a\n") << png << " is no PNG";
    return browser_.DumpDom(Url(target));
  }

  static std::string ShippedFallbackPage() {
    return ReadFile(std::string(TRELLIS_SOURCE_DIR) + "/static/templates/404.html");
  }

  HeadlessChromium browser_;
  std::optional<TestServer> server_;
};

// TitleOf returns the text of the document's title element, as serialised.
std::string TitleOf(const std::string& html) {
  std::smatch match;
  if (!std::regex_search(html, match, std::regex("<title>([^<]*)</title>"))) return "(none)";
  return match[1];
}

TEST_F(BrowserTest, FallbackPageRendersWithItsTitle) {
  Start("development");
  const std::string want = TitleOf(ShippedFallbackPage());
  ASSERT_NE(want, "(none)") << "static/templates/404.html has no title";
  const std::string dom = Render("/no/such/page", "fallback-page");
  EXPECT_EQ(TitleOf(dom), want) << dom;
  EXPECT_NE(dom.find("<h1>"), std::string::npos) << dom;
}

TEST_F(BrowserTest, DevelopmentFailurePageShowsTheMessageAsTextAndTheListing) {
  Start("development");
  const std::string dom = Render("/_test/browser/fail", "failure-page-development");
  // Had the message's script run, the title would have changed and a script element would
  // stand in the document.
  EXPECT_EQ(TitleOf(dom), std::string("PANIC: ") + kSerialisedMessage) << dom;
  EXPECT_EQ(dom.find("<script"), std::string::npos) << dom;
  EXPECT_NE(dom.find("<h1>PANIC</h1>"), std::string::npos) << dom;
  EXPECT_TRUE(std::regex_search(
      dom, std::regex(std::string("<pre[^>]*bold[^>]*>") + kSerialisedMessage + "</pre>")))
      << dom;
  // The listing: the second preformatted block, of "file:line (0xpc)" lines, the failing
  // route's file among them. Plain searches: the listing is long for a backtracking regex.
  size_t first_end = dom.find("</pre>");
  ASSERT_NE(first_end, std::string::npos) << dom;
  size_t second = dom.find("<pre", first_end);
  ASSERT_NE(second, std::string::npos) << dom;
  size_t start = dom.find('>', second) + 1;
  std::string listing = dom.substr(start, dom.find("</pre>", start) - start);
  size_t frame = listing.find("browser_routes.cpp:");
  ASSERT_NE(frame, std::string::npos) << listing;
  std::string line = listing.substr(frame, listing.find('\n', frame) - frame);
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(browser_routes\.cpp:\d+ \(0x[0-9a-f]+\))")))
      << line;
}

TEST_F(BrowserTest, ProductionFailureShowsThePlainText) {
  Start("production");
  const std::string dom = Render("/_test/browser/fail", "failure-page-production");
  EXPECT_TRUE(std::regex_search(dom, std::regex("<body><pre[^>]*>500 Internal Server Error</pre>")))
      << dom;
  EXPECT_EQ(dom.find("PANIC"), std::string::npos) << dom;
}

}  // namespace
