#include "server/startup.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "conf/config.h"
#include "conf/config_loader.h"
#include "log/panic.h"
#include "server/site.h"
#include "web/server_state.h"

namespace server {
namespace {

constexpr std::int64_t kMaxThreads = 256;

void RecordModeAndRoot() {
  const char* mode = std::getenv(kModeVariable);
  if (mode != nullptr && *mode != '\0') web::SetServerMode(mode);
  std::string dir(4096, '\0');
  if (::getcwd(dir.data(), dir.size()) == nullptr) {
    logging::Panic(std::string("getwd: ") + std::strerror(errno));
  }
  dir.resize(std::strlen(dir.c_str()));
  web::SetRootDir(dir);
}

}  // namespace

void setEnvironmentVariables() {
  if (conf::Setting.EnvMode == "live") web::SetServerMode("production");
  std::int64_t limit = conf::Setting.GoMaxProcs;
  if (limit > kMaxThreads) limit = kMaxThreads;
  if (limit >= 1) web::SetThreadLimit(static_cast<int>(limit));
}

void StartServer(const ExtraRoutes& extra_routes) {
  static Site site;
  extra_routes(site.App(), site.Routes());
  site.App().Listen(":" + conf::Setting.ServerPort);
}

int Main(const ExtraRoutes& extra_routes) {
  RecordModeAndRoot();
  conf::LoadConfiguration();
  setEnvironmentVariables();
  StartServer(extra_routes ? extra_routes : [](web::Application&, web::RouteTable&) {});
}

}  // namespace server
