// Files from public/ and static/, the directory redirect and the not-found page, through the real
// server.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "support/http_client.h"
#include "support/range_header.h"
#include "support/server_process.h"

namespace {

using testing_support::Get;
using testing_support::HttpClient;
using testing_support::OneByteParts;
using testing_support::ParsedResponse;
using testing_support::ReadFile;
using testing_support::TestServer;

// One server answers the StaticFiles tests from a prepared run directory; they compare answers
// exactly and read the serving lines on its stdout. A path is looked for in public/ first, then in
// static/, and a GET that finds nothing gets the not-found page with status 200. The directory and
// the growing output are shared, so a test that changes files must put them back, and a log search
// can match a line from an earlier test unless it starts from an offset. The last test starts a
// server of its own without these files.
constexpr std::string_view kSecret = "TOP-SECRET-CONTENT";

// The byte at offset n is the digit n % 10, so a slice taken from the wrong place shows up:
// Digits(100).substr(95) is "56789".
std::string Digits(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('0' + i % 10);
  return text;
}

// The page is read from the source tree and not from the run directory, so the expected text stays
// right while a test replaces or removes the served copy.
std::string ShippedNotFoundPage() {
  return ReadFile(std::string(TRELLIS_SOURCE_DIR) + "/static/templates/404.html");
}

// StaticFiles runs one server over a run directory with files in public/ and static/, the
// shipped not-found page, and secrets beside and above the served directories.
class StaticFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The server is already running when the files below are written; that works because the trees
    // are read at each request.
    server_ = new TestServer();
    const auto& dir = server_->dir;
    dir.Write("public/css/site.css", "body { color: red }\n");
    dir.Write("public/x.css", "x {}\n");
    dir.Write("public/index.html", "<html>root index</html>");
    dir.Write("public/docs/index.html", "<html>docs index</html>");
    dir.Write("public/.hidden.txt", "dot file");
    dir.Write("public/digits.txt", Digits(100));
    dir.Write("public/large.bin", Digits(1 << 20));
    // The same name in both trees with different text shows which tree answered.
    dir.Write("public/shared.txt", "from public");
    dir.Write("static/shared.txt", "from static");
    dir.Write("static/only-static.txt", "only in static");
    dir.Write("static/templates/404.html", ShippedNotFoundPage());
    // A directory with no index file, for the cases where a directory has nothing to serve.
    dir.Mkdir("static/emptydir");
    ::mkfifo((dir.Path() + "/public/pipe").c_str(), 0644);
    dir.Write("secret.txt", kSecret);
    dir.Write("public.txt", kSecret);  // "public" + ".txt": a prefix match must not reach it
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static int Port() { return server_->port; }
  static std::string Stdout() { return server_->process.Stdout(); }
  // Callers end the line with a newline, so a longer path that starts the same way does not count
  // as a match.
  static bool Logged(const std::string& line) { return server_->process.WaitForOutput(line); }

  static TestServer* server_;
};
TestServer* StaticFiles::server_ = nullptr;

TEST_F(StaticFiles, PublicFile) {
  ParsedResponse response = Get(Port(), "/css/site.css");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "body { color: red }\n");
  EXPECT_EQ(response.headers.Get("Content-Type"), "text/css; charset=utf-8");
  // "body { color: red }" is 19 bytes and the newline makes 20.
  EXPECT_EQ(response.headers.Get("Content-Length"), "20");
  EXPECT_EQ(response.headers.Get("Accept-Ranges"), "bytes");
  // An HTTP date in the standard GMT form is always 29 characters long.
  EXPECT_EQ(response.headers.Get("Last-Modified").size(), 29u)
      << response.headers.Get("Last-Modified");
  EXPECT_TRUE(Logged("[trellis] [Static] Serving /css/site.css\n")) << Stdout();
}

TEST_F(StaticFiles, NotModified) {
  HttpClient client(Port());
  ParsedResponse first = client.Request("GET", "/css/site.css");
  std::string last_modified(first.headers.Get("Last-Modified"));
  // Without a date the second request would carry no condition, so the test stops here.
  ASSERT_FALSE(last_modified.empty());
  // The server's own date is sent back unchanged, so an equal time must count as not modified.
  ParsedResponse again =
      client.Request("GET", "/css/site.css", "If-Modified-Since: " + last_modified + "\r\n");
  EXPECT_EQ(again.status, 304);
  EXPECT_EQ(again.body, "");
  // A 304 has no body, and here it also leaves out the headers that would describe one.
  EXPECT_FALSE(again.headers.Has("Content-Type"));
  EXPECT_FALSE(again.headers.Has("Content-Length"));
}

TEST_F(StaticFiles, IdentificationHeadersOnlyFromStatic) {
  // The Server and X-App headers mark an answer from static/. shared.txt is in both trees: public/
  // answers it, so its answer carries neither header.
  struct {
    std::string target;
    std::string want_body;
    bool want_identified;
  } cases[] = {
      {"/shared.txt", "from public", false},
      {"/css/site.css", "body { color: red }\n", false},
      {"/only-static.txt", "only in static", true},
  };
  for (const auto& c : cases) {
    ParsedResponse response = Get(Port(), c.target);
    EXPECT_EQ(response.status, 200) << c.target;
    EXPECT_EQ(response.body, c.want_body) << c.target;
    EXPECT_EQ(response.headers.Has("Server"), c.want_identified) << c.target;
    EXPECT_EQ(response.headers.Has("X-App"), c.want_identified) << c.target;
    if (c.want_identified) {
      EXPECT_EQ(response.headers.Get("Server"), "trellis 1.0") << c.target;
      EXPECT_EQ(response.headers.Get("X-App"), "hello world") << c.target;
    }
  }
}

TEST_F(StaticFiles, DirectoryRedirect) {
  // The slash goes after the path and before the query, so /docs?page=2 leads to /docs/?page=2.
  // The encoded dot segments are resolved first: /x/%2e%2e/docs becomes /docs and redirects from
  // there. HEAD gets the same Location with no body.
  struct {
    std::string method;
    std::string target;
    std::string want_location;
    std::string want_body;
  } cases[] = {
      {"GET", "/docs", "/docs/", "<a href=\"/docs/\">Found</a>.\n\n"},
      {"GET", "/docs?page=2", "/docs/?page=2", "<a href=\"/docs/?page=2\">Found</a>.\n\n"},
      {"HEAD", "/docs", "/docs/", ""},
      {"HEAD", "/docs?page=2", "/docs/?page=2", ""},
      {"GET", "/x/%2e%2e/docs", "/docs/", "<a href=\"/docs/\">Found</a>.\n\n"},
  };
  for (const auto& c : cases) {
    HttpClient client(Port());
    ParsedResponse response = client.Request(c.method, c.target);
    EXPECT_EQ(response.status, 302) << c.method << " " << c.target;
    EXPECT_EQ(response.headers.Get("Location"), c.want_location) << c.method << " " << c.target;
    EXPECT_EQ(response.body, c.want_body) << c.method << " " << c.target;
    if (c.method == "GET") {
      EXPECT_EQ(response.headers.Get("Content-Type"), "text/html; charset=utf-8") << c.target;
    }
  }
  // A redirect serves no file and so logs none. The newline in the search matters, because
  // /docs/index.html may be logged by another test.
  EXPECT_EQ(Stdout().find("[Static] Serving /docs\n"), std::string::npos) << Stdout();
}

TEST_F(StaticFiles, IndexFiles) {
  struct {
    std::string target;
    std::string want_body;
    // The log names the index file that was opened, not the directory that was asked for.
    std::string want_log;
  } cases[] = {
      {"/docs/", "<html>docs index</html>", "/docs/index.html"},
      {"/", "<html>root index</html>", "/index.html"},
  };
  for (const auto& c : cases) {
    ParsedResponse response = Get(Port(), c.target);
    EXPECT_EQ(response.status, 200) << c.target;
    EXPECT_EQ(response.body, c.want_body) << c.target;
    EXPECT_EQ(response.headers.Get("Content-Type"), "text/html; charset=utf-8") << c.target;
    EXPECT_TRUE(Logged("[trellis] [Static] Serving " + c.want_log + "\n")) << c.target;
  }
}

TEST_F(StaticFiles, DirectoryWithoutIndexPasses) {
  // No listing, and no not-found page either: nothing answers, so the HTTP layer completes it.
  // The requests share one connection, so nothing one leaves behind may change the next answer.
  struct {
    std::string target;
    int want_status;
    std::string want_body;
  } cases[] = {
      {"/emptydir/", 200, ""},
      {"/no/such/page", 200, ShippedNotFoundPage()},
      {"/emptydir/", 200, ""},
      {"/emptydir/nothing", 200, ShippedNotFoundPage()},
      {"/emptydir", 302, "<a href=\"/emptydir/\">Found</a>.\n\n"},
      {"/emptydir/", 200, ""},
  };
  // The empty answer is asked for again after a not-found page and after a 302, where a leftover
  // body, header or status would show.
  HttpClient client(Port());
  for (const auto& c : cases) {
    ParsedResponse response = client.Request("GET", c.target);
    EXPECT_EQ(response.status, c.want_status) << c.target;
    EXPECT_EQ(response.body, c.want_body) << c.target;
  }
}

// Nothing about files is kept between requests: each answer is what the trees hold when it is
// asked for, on the same connection as on new ones.
TEST_F(StaticFiles, ChangesShowAtTheNextRequest) {
  const auto& dir = server_->dir;
  std::string page_path = dir.Path() + "/static/templates/404.html";
  struct {
    // The rows are steps that build on each other, so their order matters. The file is missing,
    // appears in static/, is hidden by a copy in public/, shows again when that copy goes, and is
    // missing once more. Then the not-found page itself is changed, removed and written back; the
    // last row restores it for the other tests.
    std::function<void()> change;
    std::string target;
    std::string want_body;
    std::string want_log;  // the name after "[Static] Serving ", or nothing when none is served
  } cases[] = {
      {[] {}, "/appears.txt", ShippedNotFoundPage(), "templates/404.html"},
      {[&] { dir.Write("static/appears.txt", "now in static"); }, "/appears.txt", "now in static",
       "/appears.txt"},
      {[&] { dir.Write("public/appears.txt", "now in public"); }, "/appears.txt", "now in public",
       "/appears.txt"},
      {[&] { std::filesystem::remove(dir.Path() + "/public/appears.txt"); }, "/appears.txt",
       "now in static", "/appears.txt"},
      {[&] { std::filesystem::remove(dir.Path() + "/static/appears.txt"); }, "/appears.txt",
       ShippedNotFoundPage(), "templates/404.html"},
      {[&] { dir.Write("static/templates/404.html", "<p>changed page</p>"); }, "/appears.txt",
       "<p>changed page</p>", "templates/404.html"},
      {[&] { std::filesystem::remove(page_path); }, "/appears.txt", "", ""},
      {[&] { dir.Write("static/templates/404.html", ShippedNotFoundPage()); }, "/appears.txt",
       ShippedNotFoundPage(), "templates/404.html"},
  };
  HttpClient client(Port());
  int step = 0;
  for (const auto& c : cases) {
    c.change();
    ++step;
    // Both requests follow the same change, so a kept connection and a new one must see the same
    // files.
    for (bool same_connection : {true, false}) {
      std::string request = "step " + std::to_string(step) + ": GET " + c.target +
                            (same_connection ? " on the kept connection" : " on a new one");
      // The output length before the request is where the search starts, so serving lines from
      // earlier steps are not counted.
      std::size_t logged = Stdout().size();
      ParsedResponse response =
          same_connection ? client.Request("GET", c.target) : Get(Port(), c.target);
      EXPECT_EQ(response.status, 200) << request;
      EXPECT_EQ(response.body, c.want_body) << request;
      // The serving line is written before the answer is sent.
      std::size_t line = Stdout().find("[Static] Serving ", logged);
      // With the not-found page gone too, no file is served: the answer is an empty 200 and no
      // serving line may follow the offset.
      if (c.want_log.empty()) {
        EXPECT_EQ(line, std::string::npos) << request;
        continue;
      }
      // The position is used by substr below, which would throw on npos, so a missing line ends
      // the test here.
      ASSERT_NE(line, std::string::npos) << request;
      std::string output = Stdout();
      // The text is cut at the newline, so the logged name must match in full and not just at its
      // start.
      EXPECT_EQ(output.substr(line, output.find('\n', line) - line),
                "[Static] Serving " + c.want_log)
          << request;
    }
  }
}

TEST_F(StaticFiles, SpecialFilesAreNotServed) {
  // Opening a FIFO must not hold the serving thread; it is passed like a missing file.
  ParsedResponse response = Get(Port(), "/pipe");
  // Status 200 is what the not-found page is sent with, so the body has to tell the two cases
  // apart.
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, ShippedNotFoundPage());
}

TEST_F(StaticFiles, DotSegmentsStayInside) {
  // A ".." at the top has nowhere to go and is dropped, so each target ends at public/x.css:
  // /css/../../x.css steps out of css, then stays at the root. Escapes are decoded before this,
  // %2f included. The log shows the path decoded but not yet resolved, so /..%2fx.css is logged as
  // /../x.css.
  struct {
    std::string target;
    std::string want_log;
  } cases[] = {
      {"/../x.css", "/../x.css"},
      {"/%2e%2e/x.css", "/../x.css"},
      {"/css/../../x.css", "/css/../../x.css"},
      {"/..%2fx.css", "/../x.css"},
  };
  for (const auto& c : cases) {
    ParsedResponse response = Get(Port(), c.target);
    EXPECT_EQ(response.status, 200) << c.target;
    EXPECT_EQ(response.body, "x {}\n") << c.target;
    EXPECT_TRUE(Logged("[trellis] [Static] Serving " + c.want_log + "\n")) << c.target;
  }
}

TEST_F(StaticFiles, NothingOutsideTheDirectoriesIsServed) {
  // The spellings mix plain and encoded dots, slashes and backslashes, doubled slashes, NUL bytes
  // and a full URL as the target. No status is expected, since the answers may differ by spelling;
  // only the content is checked.
  const std::string targets[] = {
      "/secret.txt",
      "/../secret.txt",
      "/../../secret.txt",
      "/%2e%2e/secret.txt",
      "/%2E%2E/secret.txt",
      "/..%2fsecret.txt",
      "/%2e%2e%2fsecret.txt",
      "/a/../../secret.txt",
      "/a/%2e%2e/%2e%2e/secret.txt",
      "//secret.txt",
      "//../secret.txt",
      "/./../secret.txt",
      "/..\\secret.txt",
      "/%5c..%5csecret.txt",
      "/\\..\\secret.txt",
      "/..%5c..%5csecret.txt",
      "/../public.txt",
      "/%2e%2e/public.txt",
      "/../static/../secret.txt",
      "/../conf/config.ini",
      "/%2e%2e/conf/config.ini",
      "/../../../../../../etc/passwd",
      "/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
      "/secret.txt%00.css",
      "/../secret.txt%00",
      "http://localhost/../secret.txt",
      "/..;/secret.txt",
      "/....//secret.txt",
      "/.%2e/secret.txt",
  };
  for (const auto& target : targets) {
    for (const char* method : {"GET", "HEAD"}) {
      HttpClient client(Port());
      ParsedResponse response = client.Request(method, target);
      // kSecret is the text of the two files placed outside the served trees; the next two
      // searches look for the configuration file and the system password file.
      EXPECT_EQ(response.body.find(kSecret), std::string::npos) << method << " " << target;
      EXPECT_EQ(response.body.find("CookieSecret"), std::string::npos) << method << " " << target;
      EXPECT_EQ(response.body.find("root:"), std::string::npos) << method << " " << target;
      // Whatever answered, it was not a file of 18 bytes from outside.
      if (response.status == 200 && response.headers.Has("Last-Modified")) {
        // A HEAD answer has no body to search, so its announced length is the sign that the file
        // was found.
        EXPECT_NE(response.headers.Get("Content-Length"), std::to_string(kSecret.size()))
            << method << " " << target;
      }
    }
  }
  // This covers the whole output so far, so it holds for the HEAD requests as well.
  EXPECT_EQ(Stdout().find("Serving /secret.txt\n"), std::string::npos);
}

TEST_F(StaticFiles, NotFoundPage) {
  ParsedResponse response = Get(Port(), "/no/such/page");
  // The page is sent as an ordinary file, so the status is 200 and not 404.
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers.Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(response.body, ShippedNotFoundPage());
  // If the source page could not be read, an empty body might equal an empty expectation; this
  // check needs real page text.
  EXPECT_NE(response.body.find("<title>Page not found</title>"), std::string::npos);
  // The page comes from static/ and so carries that tree's identification header.
  EXPECT_EQ(response.headers.Get("Server"), "trellis 1.0");
  // The page is logged without a leading slash, unlike files found through the request path.
  EXPECT_TRUE(Logged("[trellis] [Static] Serving templates/404.html\n")) << Stdout();
}

TEST_F(StaticFiles, OtherMethodsPass) {
  // Only GET and HEAD reach the files and the not-found page. Method names are case-sensitive, so
  // "get" is passed over like POST, even for a file that exists.
  struct {
    std::string method;
    std::string target;
  } cases[] = {
      {"POST", "/css/site.css"},
      {"POST", "/no/such/page"},
      {"get", "/css/site.css"},
      {"DELETE", "/only-static.txt"},
  };
  for (const auto& c : cases) {
    HttpClient client(Port());
    // The explicit zero length tells the server that no body follows the headers.
    ParsedResponse response = client.Request(c.method, c.target, "Content-Length: 0\r\n");
    EXPECT_EQ(response.status, 200) << c.method << " " << c.target;
    EXPECT_EQ(response.body, "") << c.method << " " << c.target;
    EXPECT_EQ(response.headers.Get("Content-Length"), "0") << c.method << " " << c.target;
  }
}

TEST_F(StaticFiles, DotNames) {
  // A name that starts with a dot is served like any other; only whole "." and ".." segments have
  // a special meaning.
  ParsedResponse response = Get(Port(), "/.hidden.txt");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "dot file");
  EXPECT_TRUE(Logged("[trellis] [Static] Serving /.hidden.txt\n"));
}

TEST_F(StaticFiles, Ranges) {
  std::string digits = Digits(100);
  // "-5" asks for the last five bytes, 95 to 99. A start of 200 lies past the 100 bytes and gives
  // 416, but beside a valid range it is dropped, which leaves one range and a plain 206. A tag in
  // If-Range that does not match cancels the range, and three copies of the same range get the
  // whole file.
  struct {
    std::string headers;
    int want_status;
    std::string want_content_range;
    std::string want_body;
  } cases[] = {
      {"Range: bytes=0-9\r\n", 206, "bytes 0-9/100", digits.substr(0, 10)},
      {"Range: bytes=-5\r\n", 206, "bytes 95-99/100", digits.substr(95)},
      {"Range: bytes=200-\r\n", 416, "bytes */100", "invalid range\n"},
      {"Range: bytes=0-1,200-300\r\n", 206, "bytes 0-1/100", digits.substr(0, 2)},
      {"Range: bytes=0-9\r\nIf-Range: \"x\"\r\n", 200, "", digits},
      {"Range: bytes=0-9,0-9,0-9\r\n", 200, "", digits},
  };
  for (const auto& c : cases) {
    HttpClient client(Port());
    ParsedResponse response = client.Request("GET", "/digits.txt", c.headers);
    EXPECT_EQ(response.status, c.want_status) << c.headers;
    // An empty expectation stands for a full answer, which has no Content-Range.
    EXPECT_EQ(response.headers.Get("Content-Range"), c.want_content_range) << c.headers;
    EXPECT_EQ(response.headers.Get("Content-Length"), std::to_string(c.want_body.size()))
        << c.headers;
    EXPECT_EQ(response.body, c.want_body) << c.headers;
  }

  ParsedResponse several = Get(Port(), "/digits.txt", "Range: bytes=0-4,10-14\r\n");
  EXPECT_EQ(several.status, 206);
  // Two separate ranges give a multipart answer. The server picks the boundary, so the test checks
  // the type's prefix and the length, not the exact body.
  EXPECT_TRUE(several.headers.Get("Content-Type").starts_with("multipart/byteranges; boundary="));
  EXPECT_EQ(several.headers.Get("Content-Length"), std::to_string(several.body.size()));
}

TEST_F(StaticFiles, LargeFileIsStreamed) {
  HttpClient client(Port());
  ParsedResponse response = client.Request("GET", "/large.bin");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers.Get("Content-Length"), std::to_string(1 << 20));
  // The bodies are compared outside EXPECT_EQ so that a failure prints the size and not a megabyte
  // of digits.
  EXPECT_TRUE(response.body == Digits(1 << 20)) << "body of " << response.body.size() << " bytes";
  // The connection still serves the next request.
  ParsedResponse head = client.Request("HEAD", "/large.bin");
  EXPECT_EQ(head.status, 200);
  // HEAD announces the full 1,048,576 bytes but sends none; stray body bytes would spoil the next
  // answer on this connection.
  EXPECT_EQ(head.headers.Get("Content-Length"), std::to_string(1 << 20));
  EXPECT_EQ(head.body, "");
  ParsedResponse range = client.Request("GET", "/large.bin", "Range: bytes=1000000-\r\n");
  EXPECT_EQ(range.status, 206);
  // From offset 1,000,000 to the end is 48,576 bytes.
  EXPECT_EQ(range.body, Digits(1 << 20).substr(1000000));
  // 5,000 one-byte parts (about 50 KB of header) would be a multipart answer of megabytes: the
  // file answers instead.
  ParsedResponse parts =
      client.Request("GET", "/large.bin", "Range: " + OneByteParts(5000) + "\r\n");
  EXPECT_EQ(parts.status, 200);
  EXPECT_EQ(parts.headers.Get("Content-Length"), std::to_string(1 << 20));
  EXPECT_FALSE(parts.headers.Has("Content-Range"));
}

TEST(StaticFilesWithoutNotFoundPage, EmptyAnswer) {
  // No files are written for this server, so there is neither a page to find nor a not-found page
  // to send instead.
  TestServer server;
  ParsedResponse response = Get(server.port, "/no/such/page");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "");
  EXPECT_EQ(response.headers.Get("Content-Length"), "0");
  // The serving line is written before the answer, so once the answer is read, one look at the
  // output is enough.
  EXPECT_EQ(server.process.Stdout().find("[Static] Serving"), std::string::npos);
}

}  // namespace
