#include "support/assembled_site.h"

#include <memory>
#include <stdexcept>
#include <variant>

#include "apps/test/routes.h"
#include "conf/config.h"
#include "conf/config_binder.h"
#include "conf/toml_decoder.h"
#include "server/startup.h"
#include "support/server_config.h"
#include "web/pipeline/server_state.h"

namespace testing_support {
namespace {

// Configure fills the configuration record as the server's decoder reads the test
// configuration; no file is written, since the run directory may hold its own conf/.
void Configure(const std::string& root) {
  web::SetRootDir(root);
  ServerConfig config = ServerConfig::Template();
  config.values["ServerAppTagline"] = "in process";
  config.values["CookieSecret"] = "in-process-secret";
  base::Result<conf::TomlDocument> document = conf::DecodeToml(config.ToToml());
  if (!document) throw std::runtime_error("test configuration does not decode");
  if (base::Result<void> bound = conf::BindConfig(*document, conf::Setting); !bound) {
    throw std::runtime_error("test configuration does not bind: " + bound.Err().message);
  }
}

}  // namespace

AssembledSite::AssembledSite(const std::string& root, int log_fd) : log_(log_fd) {
  Configure(root);
  site_ = std::make_unique<server::Site>(conf::Setting, server::OpenDatabase(conf::Setting));
  apps::test::RegisterRoutes(*site_);
  site_->App().Services().Provide(log_);
}

}  // namespace testing_support
