/*
 * Builds a site's configuration from defaults, the caller's settings and a chosen port, writes it
 * to a fresh run directory and starts the executable there. Members are destroyed in reverse order
 * of declaration, so the process goes before its directory and database.
 */
#include "web/testkit/scratch_site.h"

#include <random>
#include <stdexcept>

#include "web/testkit/free_port.h"

namespace web::testkit {
namespace {

std::string RandomSecret() {
  std::random_device random;
  return "scratch-" + std::to_string(random()) + std::to_string(random());
}

}  // namespace

ScratchSite::ScratchSite(const std::string& executable, SiteSettings settings,
                         Environment environment)
    : database_(settings.contains("DbSource") ? nullptr : std::make_unique<ScratchDatabase>()),
      port_(FreePort()) {
  // The source must be copied before the loop below moves the values out of settings.
  const SettingValue source = database_ ? database_->Source() : settings.at("DbSource");
  SiteSettings all = {
      {"EnvMode", "test"},
      {"GoMaxProcs", 2},
      {"DbDriver", "mysqlc"},
      {"DbSource", source},
      {"DbSourceDevMode", source},
      {"CookieName", "session"},
      {"CookieSecret", RandomSecret()},
  };
  for (auto& [key, value] : settings) all[key] = std::move(value);
  // Set after the caller's settings are merged, so that the configured port is always the one the
  // process is probed on.
  all["ServerPort"] = std::to_string(port_);
  dir_.Write("conf/config.ini", SettingsToml(all));
  process_ = std::make_unique<ServerProcess>(
      dir_, ServerProcess::Options{executable, std::move(environment), true, port_});
}

ScratchDatabase& ScratchSite::Database() {
  if (!database_) throw std::logic_error("this site was given its DbSource: no scratch database");
  return *database_;
}

}  // namespace web::testkit
