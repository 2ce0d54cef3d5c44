// The guestbook executable without its database.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/server_process.h"
#include "web/testkit/scratch_site.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunDir;
using testing_support::ServerConfig;
using testing_support::ServerProcess;
using web::testkit::Response;
using web::testkit::ScratchSite;
using web::testkit::TestClient;

const std::string kTemplates = TRELLIS_SOURCE_DIR "/static/templates/guestbook";

// The guestbook's templates from the sources, and a database that refuses it.
const web::testkit::SiteSettings kWithoutDatabase = {
    {"TemplatePath", TRELLIS_SOURCE_DIR "/static/templates"},
    {"UploadDir", "uploads"},
    {"DbSource", web::testkit::kRefusingDataSource}};

TEST(GuestbookWithoutDatabase, StartsAndAnswersDatabasePagesWith503) {
  ScratchSite site(GUESTBOOK_BINARY, kWithoutDatabase, {{"TRELLIS_MODE", "production"}});
  TestClient client = site.Client();
  for (const char* target : {"/guestbook", "/guestbook/entries/1"}) {
    Response answer = client.Get(target);
    EXPECT_EQ(answer.status, 503) << "GET " << target;
    EXPECT_EQ(answer.headers.Get("Retry-After"), "5") << "GET " << target;
    // The guestbook's own page, not the plain text.
    EXPECT_EQ(answer.headers.Get("Content-Type"), "text/html; charset=utf-8") << "GET " << target;
    EXPECT_NE(answer.body.find("<h1>Something went wrong</h1>"), std::string::npos)
        << "GET " << target << " = " << answer.body;
  }
  // A page that does not need the database is served.
  EXPECT_EQ(client.Get("/").status, 303);
}

// A wrong method is told which ones the path takes, and a path nothing serves gets the
// guestbook's own page with 404; files are served as before, and the demonstration page of the
// delivered server is not the guestbook's.
TEST(GuestbookWithoutDatabase, WrongMethodAndMissingPage) {
  ScratchSite site(GUESTBOOK_BINARY, kWithoutDatabase);
  site.Dir().Write("static/hello.txt", "hello\n");
  struct {
    std::string method;
    std::string target;
    int want_status;
    std::string want_allow;
    std::string want_text;
  } cases[] = {
      {"PUT", "/guestbook", 405, "GET, HEAD, POST", ""},
      {"DELETE", "/guestbook/entries/1", 405, "GET, HEAD", ""},
      {"POST", "/guestbook/entries.json", 405, "GET, HEAD", ""},
      {"GET", "/no/such/page", 404, "", "<h1>No such page</h1>"},
      {"POST", "/no/such/page", 404, "", "<h1>No such page</h1>"},
      {"GET", "/hello.txt", 200, "", "hello\n"},
      {"GET", "/test", 404, "", "<h1>No such page</h1>"},
  };
  // The client's requests carry the guestbook's own origin, which the cross-site check lets
  // through.
  TestClient client = site.Client();
  for (const auto& c : cases) {
    Response answer = client.Send(c.method, c.target);
    EXPECT_EQ(answer.status, c.want_status) << c.method << " " << c.target << " = " << answer.body;
    EXPECT_EQ(answer.headers.Get("Allow"), c.want_allow) << c.method << " " << c.target;
    EXPECT_NE(answer.body.find(c.want_text), std::string::npos)
        << c.method << " " << c.target << " = " << answer.body << "; want " << c.want_text;
  }
}

// The templates are loaded at start: a broken or missing one ends it, naming the file and line.
TEST(GuestbookTemplates, BrokenTemplateStopsTheStart) {
  struct {
    std::string label;
    std::string file;     // under templates/guestbook/ of the run directory
    std::string content;  // "" leaves the file out
    std::string want;
  } cases[] = {
      {"an unclosed section", "entry.html", "<p>\n{{#author}}{{author}}\n",
       "panic: templates/guestbook/entry.html:2: "},
      {"the layout missing", "layout.html", "", "panic: templates/guestbook/layout.html"},
  };
  for (const auto& c : cases) {
    ServerConfig config = ServerConfig::Defaults();
    config.values["TemplatePath"] = "templates";
    config.values["UploadDir"] = "uploads";
    RunDir dir;
    dir.Write("conf/config.ini", config.ToToml());
    for (const auto& file : std::filesystem::directory_iterator(kTemplates)) {
      const std::string name = file.path().filename().string();
      if (name != c.file) dir.Write("templates/guestbook/" + name, ReadFile(file.path()));
    }
    if (!c.content.empty()) dir.Write("templates/guestbook/" + c.file, c.content);
    ServerProcess server(dir, ServerProcess::Options{GUESTBOOK_BINARY, {}, false});
    EXPECT_EQ(server.Wait(), 2) << c.label;
    const std::string err = server.Stderr();
    const std::size_t at = err.find(c.want);
    EXPECT_NE(at, std::string::npos) << c.label << ": stderr = " << err << "; want " << c.want;
    // The one line is the last: no call stack follows it.
    if (at != std::string::npos) {
      EXPECT_EQ(err.find('\n', at), err.size() - 1) << err;
    }
  }
}

}  // namespace
