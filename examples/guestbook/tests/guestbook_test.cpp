// The guestbook executable without its database.
#include <gtest/gtest.h>

#include <string>

#include "support/http_client.h"
#include "support/server_process.h"

namespace {

using testing_support::ParsedResponse;
using testing_support::RunDir;
using testing_support::ServerConfig;
using testing_support::ServerProcess;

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

}  // namespace
