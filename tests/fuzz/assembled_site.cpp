#include "fuzz/assembled_site.h"

#include <memory>

#include "conf/config.h"
#include "server/startup.h"
#include "web/pipeline/server_state.h"

namespace testing_support {
namespace {

void Configure(const std::string& root) {
  web::SetRootDir(root);
  conf::Setting.ServerAppName = "trellis";
  conf::Setting.ServerAppVersion = "1.0";
  conf::Setting.ServerAppTagline = "in process";
  conf::Setting.CookieName = "trellis_session";
  conf::Setting.CookieSecret = "in-process-secret";
  conf::Setting.DbDriver = "mysqlc";
  // Port 1 on the loopback refuses at once, so the schema step does not wait for a database.
  conf::Setting.DbSource = "tcp:127.0.0.1:1*trellis/trellis/secret";
}

}  // namespace

AssembledSite::AssembledSite(const std::string& root, int log_fd) : log_(log_fd) {
  Configure(root);
  site_ = std::make_unique<server::Site>(conf::Setting, server::OpenDatabase(conf::Setting));
  site_->App().Services().Provide(log_);
}

}  // namespace testing_support
