#include "server/startup.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "conf/config.h"
#include "conf/config_loader.h"
#include "log/panic.h"
#include "middleware/db.h"
#include "server/site.h"
#include "web/diagnostics/failure_message.h"
#include "web/http/server_options.h"
#include "web/pipeline/server_state.h"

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

// RaiseDescriptorLimit lifts the soft limit on open files to the hard one, as servers commonly
// do: every connection holds a descriptor, and the connection cap is derived from the limit.
void RaiseDescriptorLimit() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= files.rlim_max) return;
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
}

// NonNegative is a limit from the configuration, which cannot be negative.
std::int64_t NonNegative(const char* key, std::int64_t value) {
  if (value < 0) {
    logging::Panic(std::string(key) + " = " + std::to_string(value) +
                   ": a limit cannot be negative");
  }
  return value;
}

web::ServerOptions OptionsFromSetting() {
  web::ServerOptions options;
  options.threads = web::ThreadLimit();
  options.read_timeout =
      std::chrono::seconds(NonNegative("ReadTimeout", conf::Setting.ReadTimeout));
  options.idle_timeout =
      std::chrono::seconds(NonNegative("IdleTimeout", conf::Setting.IdleTimeout));
  options.write_timeout =
      std::chrono::seconds(NonNegative("WriteTimeout", conf::Setting.WriteTimeout));
  options.shutdown_timeout =
      std::chrono::seconds(NonNegative("ShutdownTimeout", conf::Setting.ShutdownTimeout));
  options.max_connections =
      static_cast<std::size_t>(NonNegative("MaxConnections", conf::Setting.MaxConnections));
  return options;
}

// AssembleSite builds the site and adds the extra routes; whatever fails while it is put
// together (a route pattern that does not compile, among others) ends start-up with a panic.
Site& AssembleSite(const ExtraRoutes& extra_routes) {
  try {
    static Site site;
    extra_routes(site.App(), site.Routes());
    return site;
  } catch (...) {
    logging::Panic(web::FailureMessage(std::current_exception()));
  }
}

}  // namespace

void setEnvironmentVariables() {
  if (conf::Setting.EnvMode == "live") web::SetServerMode("production");
  std::int64_t limit = conf::Setting.GoMaxProcs;
  if (limit > kMaxThreads) limit = kMaxThreads;
  if (limit >= 1) web::SetThreadLimit(static_cast<int>(limit));
}

void StartServer(const ExtraRoutes& extra_routes) {
  web::ServerOptions options = OptionsFromSetting();
  Site& site = AssembleSite(extra_routes);
  if (base::Result<void> served = site.App().Listen(":" + conf::Setting.ServerPort, options); !served) {
    site.App().Log().Print(served.Err().message);
    std::exit(1);
  }
  middleware::StopDatabase();
  site.App().Log().Print("shut down");
  std::exit(0);
}

int Main(const ExtraRoutes& extra_routes) {
  // The server has nothing to reload, and a terminal that hangs up must not cut answers off.
  std::signal(SIGHUP, SIG_IGN);
  RaiseDescriptorLimit();
  RecordModeAndRoot();
  conf::LoadConfiguration();
  setEnvironmentVariables();
  StartServer(extra_routes ? extra_routes : [](web::Application&, web::RouteTable&) {});
}

}  // namespace server
