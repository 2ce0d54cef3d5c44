/*
 * Checks that setEnvironmentVariables carries conf::Setting over into the process-wide thread
 * limit and server mode.
 */
#include <gtest/gtest.h>

#include "conf/config.h"
#include "server/startup.h"
#include "web/pipeline/server_state.h"

namespace server {
namespace {

// The limit is held between 1 and 256: -3 gives 1 and 1000 gives 256. Only the exact text "live"
// switches to production; any other value leaves the mode as it was.
TEST(SetEnvironmentVariables, ThreadLimitAndMode) {
  struct {
    std::string env_mode;
    std::int64_t go_max_procs;
    std::string mode_before;
    int want_limit;
    std::string want_mode;
  } cases[] = {
      {"dev", 0, "development", 1, "development"},
      {"dev", -3, "development", 1, "development"},
      {"dev", 4, "production", 4, "production"},
      {"live", 1000, "development", 256, "production"},
      {"live", 256, "staging", 256, "production"},
      {"LIVE", 1, "staging", 1, "staging"},
      {" live", 2, "development", 2, "development"},
  };
  for (const auto& c : cases) {
    conf::Setting.EnvMode = c.env_mode;
    conf::Setting.GoMaxProcs = c.go_max_procs;
    // Both are global and keep the previous case's result, so each case sets its own starting
    // point first.
    web::SetServerMode(c.mode_before);
    web::SetThreadLimit(1);
    setEnvironmentVariables();
    EXPECT_EQ(web::ThreadLimit(), c.want_limit)
        << "EnvMode " << c.env_mode << ", GoMaxProcs " << c.go_max_procs;
    EXPECT_EQ(web::ServerMode(), c.want_mode)
        << "EnvMode " << c.env_mode << ", mode before " << c.mode_before;
  }
}

}  // namespace
}  // namespace server
