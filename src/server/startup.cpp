#include "server/startup.h"

#include <fmt/format.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "base/standard_descriptors.h"
#include "conf/config_loader.h"
#include "log/panic.h"
#include "log/standard_log.h"
#include "orm/mysql/open_engine.h"
#include "orm/socket_waiter.h"
#include "server/handler_input_check.h"
#include "server/listen_address.h"
#include "server/site.h"
#include "web/diagnostics/failure_message.h"
#include "web/diagnostics/stack_listing.h"
#include "web/pipeline/server_state.h"
#include "web/steps/sessions/session_codec.h"
#include "web/transport/fiber_wakeup.h"
#include "web/transport/server_options.h"
#include "web/transport/socket_watch.h"

namespace server {
namespace {

constexpr std::int64_t kMaxThreads = 256;

// Waits longer than this are as good as unbounded, and keep the deadline arithmetic in range.
constexpr std::int64_t kLongestWaitSeconds = std::int64_t{10} * 365 * 24 * 3600;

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

// NonNegative is a limit from the configuration, which cannot be negative: a negative one ends
// start-up with the message, given the key and the value.
std::int64_t NonNegative(std::string_view key, std::int64_t value,
                         fmt::format_string<std::string_view, std::int64_t> message) {
  if (value < 0) logging::Panic(fmt::vformat(message, fmt::make_format_args(key, value)));
  return value;
}

// NonNegativeServerLimit and NonNegativePoolLimit word the failure as each has always been
// worded in the operators' logs.
std::int64_t NonNegativeServerLimit(std::string_view key, std::int64_t value) {
  return NonNegative(key, value, "{} = {}: a limit cannot be negative");
}

std::int64_t NonNegativePoolLimit(std::string_view key, std::int64_t value) {
  return NonNegative(key, value, "{} must not be negative: {}");
}

web::ServerOptions OptionsFromSetting(const conf::config& setting) {
  web::ServerOptions options;
  options.threads = web::ThreadLimit();
  options.read_timeout =
      std::chrono::seconds(NonNegativeServerLimit("ReadTimeout", setting.ReadTimeout));
  options.idle_timeout =
      std::chrono::seconds(NonNegativeServerLimit("IdleTimeout", setting.IdleTimeout));
  options.write_timeout =
      std::chrono::seconds(NonNegativeServerLimit("WriteTimeout", setting.WriteTimeout));
  options.shutdown_timeout =
      std::chrono::seconds(NonNegativeServerLimit("ShutdownTimeout", setting.ShutdownTimeout));
  options.max_connections =
      static_cast<std::size_t>(NonNegativeServerLimit("MaxConnections", setting.MaxConnections));
  return options;
}

// PoolSeconds is a database time limit from the configuration, in whole seconds.
std::chrono::seconds PoolSeconds(std::string_view key, std::int64_t value) {
  return std::chrono::seconds(std::min(NonNegativePoolLimit(key, value), kLongestWaitSeconds));
}

// PoolLimitsFromSetting reads the cap, the wait limit, the limits on the wire and the lifetime.
// With a cap, released connections stay idle up to the cap: a busy site then reuses every
// connection it opened instead of opening and closing one per request beyond a small idle
// limit.
orm::PoolLimits PoolLimitsFromSetting(const conf::config& setting) {
  orm::PoolLimits limits;
  limits.max_open =
      static_cast<std::size_t>(NonNegativePoolLimit("DbMaxOpenConns", setting.DbMaxOpenConns));
  limits.wait_timeout = PoolSeconds("DbWaitTimeout", setting.DbWaitTimeout);
  limits.max_idle = limits.max_open > 0 ? limits.max_open : orm::kUncappedMaxIdle;
  limits.read_timeout = PoolSeconds("DbReadTimeout", setting.DbReadTimeout);
  limits.write_timeout = PoolSeconds("DbWriteTimeout", setting.DbWriteTimeout);
  limits.max_lifetime = PoolSeconds("DbConnMaxLifetime", setting.DbConnMaxLifetime);
  return limits;
}

// AssembleSite warns of a weak cookie secret, opens the database, builds the site and has the
// registration add the site's own parts, in that order, then checks that every handler's inputs
// will be there. Whatever fails while it is put together (a route pattern that does not compile,
// a template that does not parse, an input nothing provides) ends start-up with its one line.
std::unique_ptr<Site> AssembleSite(const conf::config& setting,
                                   const SiteRegistration& register_site) {
  try {
    if (auto warning = web::SecretWarning(setting.CookieSecret)) {
      logging::StdLog().Print(*warning);
    }
    auto site = std::make_unique<Site>(setting, OpenDatabase(setting));
    register_site(*site);
    if (auto missing = UnprovidedInput(site->App(), site->Routes())) {
      logging::StartupFailure("start-up: " + *missing);
    }
    return site;
  } catch (...) {
    logging::StartupFailure(web::FailureMessage(std::current_exception()));
  }
}

// Serve listens until a stop signal has drained the server, then stops the database: exit
// status 0. When listening or accepting fails, it logs the error: exit status 1.
int Serve(Site& site, const std::string& address, const web::ServerOptions& options) {
  if (base::Result<void> served = site.App().Listen(address, options); !served) {
    site.App().Log().Print(served.Err().message);
    return 1;
  }
  site.Database().Stop();
  site.App().Log().Print("shut down");
  return 0;
}

}  // namespace

void setEnvironmentVariables() {
  if (conf::Setting.EnvMode == "live") web::SetServerMode("production");
  std::int64_t limit = conf::Setting.GoMaxProcs;
  if (limit > kMaxThreads) limit = kMaxThreads;
  if (limit >= 1) web::SetThreadLimit(static_cast<int>(limit));
}

std::shared_ptr<orm::DatabaseEngine> OpenDatabase(const conf::config& setting) {
  auto opened = orm::OpenEngine(setting.DbDriver, setting.DbSource, PoolLimitsFromSetting(setting));
  if (!opened) logging::Panic(opened.Err().message);
  std::shared_ptr<orm::DatabaseEngine> engine = std::move(*opened);
  // While serving, database waits, for the server and for a pooled connection, suspend only
  // the waiting request. Installed before the engine is shared between threads, and
  // process-wide: every engine's waits go through them.
  orm::SetSocketWaiter(&web::WaitForSocket);
  orm::SetTaskWakeupMaker(&web::MakeFiberWakeup);
  return engine;
}

void StartServer(const SiteRegistration& register_site) {
  const conf::config& setting = conf::Setting;
  web::ServerOptions options = OptionsFromSetting(setting);
  base::Result<std::string> address = ListenAddress(setting.ServerAddress, setting.ServerPort);
  if (!address) logging::Panic(address.Err().message);
  // The site is destroyed once it has served, before the process ends.
  const int status = Serve(*AssembleSite(setting, register_site), *address, options);
  // The ordinary end, not a failure's: every serving thread has stopped and Serve has written
  // the last line, so exit (not logging::Panic's _Exit) runs the process's at-exit work.
  std::exit(status);
}

int Main(const SiteRegistration& register_site) {
  base::OpenClosedStandardDescriptors();
  logging::UsePanicStackLister(web::CallerStackListing);
  // The server has nothing to reload, and a terminal that hangs up must not cut answers off.
  std::signal(SIGHUP, SIG_IGN);
  // A log reader that exits must not end the server: its lines are lost, the writes fail.
  std::signal(SIGPIPE, SIG_IGN);
  RaiseDescriptorLimit();
  RecordModeAndRoot();
  conf::LoadConfiguration();
  setEnvironmentVariables();
  StartServer(register_site);
}

}  // namespace server
