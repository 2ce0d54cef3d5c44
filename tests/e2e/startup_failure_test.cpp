// A site's faults that start-up can see end it with one line on standard error and status 2.
#include <gtest/gtest.h>

#include <string>

#include "support/server_process.h"

namespace {

using testing_support::RunDir;
using testing_support::ServerConfig;
using testing_support::ServerProcess;

TEST(StartupFailure, OneLineAndStatusTwo) {
  struct {
    const char* name;
    const char* page;  // templates/page.html
    std::string want;  // the one line after the configuration's log lines
  } cases[] = {
      {"a handler input nothing provides", "<p>{{title}}</p>\n",
       "panic: start-up: GET /notes: handler input notes::User is provided by nothing; provide it "
       "with site.Provide<notes::User>(...) or a step's context.Provide\n"},
      {"a template that does not parse", "<p>\n{{#items}}</p>\n", "panic: templates/page.html:2: "},
  };
  for (const auto& c : cases) {
    RunDir dir;
    ServerConfig config = ServerConfig::Defaults();
    config.values["TemplatePath"] = "templates";
    dir.Write("conf/config.ini", config.ToToml());
    dir.Write("templates/page.html", c.page);
    ServerProcess::Options options;
    options.binary = STARTUP_FAULT_SITE_BINARY;
    options.wait_for_listening = false;
    ServerProcess process(dir, options);
    EXPECT_EQ(process.Wait(), 2) << c.name;
    std::string err = process.Stderr();
    std::size_t panic = err.find("panic: ");
    ASSERT_NE(panic, std::string::npos) << c.name << ": " << err;
    std::string line = err.substr(panic);
    // One line, the last: no call stack follows it.
    EXPECT_EQ(line.find('\n'), line.size() - 1) << c.name << ": " << err;
    EXPECT_NE(line.find(c.want), std::string::npos) << c.name << ": " << line;
    EXPECT_EQ(process.Stdout(), "") << c.name;
  }
}

}  // namespace
