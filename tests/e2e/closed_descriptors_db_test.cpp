// A server started with standard output or standard error closed (`trellis >&-`): the log lines
// go nowhere, never into a client's answer or a database connection that took the number.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/http_client.h"
#include "support/server_process.h"
#include "unit/orm/scratch_database.h"

namespace {

using testing_support::ChildProcess;
using testing_support::HttpClient;
using testing_support::RunDir;
using testing_support::ServerConfig;
using testing_support::ServerProcess;

std::string DescriptorTarget(pid_t pid, int fd) {
  std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  char target[256] = {};
  ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  return n < 0 ? "" : std::string(target, static_cast<std::size_t>(n));
}

TEST(ClosedDescriptors, LogLinesGoNowhere) {
  struct {
    const char* name;
    bool stdout_closed;
    bool stderr_closed;
  } cases[] = {
      {"stdout closed", true, false},
      {"stderr closed", false, true},
      {"both closed", true, true},
  };
  orm::test_db::ScratchDatabase db;
  for (const auto& c : cases) {
    ServerConfig config = ServerConfig::Defaults();
    config.values["DbSource"] = config.values["DbSourceDevMode"] = db.Source();
    const int port = std::stoi(config.values["ServerPort"]);
    RunDir dir;
    dir.Write("conf/config.ini", config.ToToml());
    ServerProcess::Options options;
    options.binary = TRELLIS_TEST_SERVER;
    options.port = port;
    if (c.stdout_closed) options.stdout_fd = ChildProcess::kClosed;
    if (c.stderr_closed) options.stderr_fd = ChildProcess::kClosed;
    ServerProcess server(dir, options);

    for (int fd : {1, 2}) {
      if ((fd == 1 && c.stdout_closed) || (fd == 2 && c.stderr_closed)) {
        EXPECT_EQ(DescriptorTarget(server.Pid(), fd), "/dev/null") << c.name << ": " << fd;
      }
    }
    // Kept-alive connections and fresh ones. Every page logs to standard output, the twice
    // written status to standard error too; the database page uses the pooled connections,
    // which took the first free numbers.
    struct Page {
      const char* target;
      int status;
      const char* body;
    };
    const Page pages[] = {
        {"/test", 200, "This is a response"},
        {"/_test/db/one", 200, "1"},
        {"/_test/twice", 201, ""},
    };
    std::vector<std::unique_ptr<HttpClient>> clients;
    for (int i = 0; i < 4; ++i) clients.push_back(std::make_unique<HttpClient>(port));
    int wrong = 0;
    std::string first_wrong;
    auto check = [&](const testing_support::ParsedResponse& answer, const Page& page) {
      if (answer.status == page.status && answer.body == page.body) return;
      if (wrong++ == 0) {
        first_wrong =
            std::string(page.target) + ": " + std::to_string(answer.status) + " " + answer.body;
      }
    };
    for (int round = 0; round < 100; ++round) {
      for (const Page& page : pages) {
        for (auto& client : clients) check(client->Request("GET", page.target), page);
        check(testing_support::Get(port, page.target), page);
      }
    }
    EXPECT_EQ(wrong, 0) << c.name << ": first wrong answer: " << first_wrong;
    if (!c.stdout_closed) {
      EXPECT_NE(server.Stdout().find("Completed 200 OK"), std::string::npos) << c.name;
    }
  }
}

}  // namespace
