// The guestbook executable without its database.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/http_client.h"
#include "support/server_process.h"

namespace {

using testing_support::ParsedResponse;
using testing_support::ReadFile;
using testing_support::RunDir;
using testing_support::ServerConfig;
using testing_support::ServerProcess;

const std::string kTemplates = TRELLIS_SOURCE_DIR "/static/templates/guestbook";

TEST(GuestbookWithoutDatabase, StartsAndAnswersDatabasePagesWith500) {
  ServerConfig config = ServerConfig::Defaults();  // its data source refuses connections
  config.values["TemplatePath"] = TRELLIS_SOURCE_DIR "/static/templates";
  config.values["UploadDir"] = "uploads";
  const int port = std::stoi(config.values["ServerPort"]);
  RunDir dir;
  dir.Write("conf/config.ini", config.ToToml());
  ServerProcess server(dir, ServerProcess::Options{GUESTBOOK_BINARY, {}, true, port});
  for (const char* target : {"/guestbook", "/guestbook/entries/1"}) {
    ParsedResponse answer = testing_support::Get(port, target);
    EXPECT_EQ(answer.status, 500) << "GET " << target;
  }
  // The delivered page does not need the database.
  EXPECT_EQ(testing_support::Get(port, "/test").body, "This is a response");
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
    EXPECT_NE(err.find(c.want), std::string::npos)
        << c.label << ": stderr = " << err << "; want " << c.want;
  }
}

}  // namespace
