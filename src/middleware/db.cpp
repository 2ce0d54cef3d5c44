#include "middleware/db.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "apps/test/models.h"
#include "conf/config.h"
#include "log/panic.h"
#include "orm/database_engine.h"
#include "orm/mysql/socket_waiter.h"
#include "web/http/http_server.h"

namespace middleware {
namespace {

// The engine DB opened, for StopDatabase; set before the server listens.
std::shared_ptr<orm::DatabaseEngine> opened_engine;

// Waits longer than this are as good as unbounded, and keep the deadline arithmetic in range.
constexpr std::int64_t kLongestWaitSeconds = std::int64_t{10} * 365 * 24 * 3600;

// NonNegative returns the setting's value, ending start-up when it is negative.
std::int64_t NonNegative(std::string_view key, std::int64_t value) {
  if (value < 0) {
    logging::Panic(std::string(key) + " must not be negative: " + std::to_string(value));
  }
  return value;
}

// PoolLimitsFromSettings reads the cap and the wait limit. With a cap, released connections
// stay idle up to the cap: a busy site then reuses every connection it opened instead of
// opening and closing one per request beyond a small idle limit.
orm::PoolLimits PoolLimitsFromSettings() {
  orm::PoolLimits limits;
  limits.max_open =
      static_cast<std::size_t>(NonNegative("DbMaxOpenConns", conf::Setting.DbMaxOpenConns));
  limits.wait_timeout = std::chrono::seconds(
      std::min(NonNegative("DbWaitTimeout", conf::Setting.DbWaitTimeout), kLongestWaitSeconds));
  limits.max_idle = limits.max_open > 0 ? limits.max_open : orm::kUncappedMaxIdle;
  return limits;
}

}  // namespace

web::Handler DB() {
  const orm::PoolLimits limits = PoolLimitsFromSettings();
  auto opened = orm::OpenEngine(conf::Setting.DbDriver, conf::Setting.DbSource, limits);
  if (!opened) logging::Panic(opened.Err().message);
  // While serving, database waits suspend only the waiting request.
  orm::SetSocketWaiter(&web::WaitForSocket);
  std::shared_ptr<orm::DatabaseEngine> engine = std::move(*opened);
  opened_engine = engine;
  // The result is dropped: a server whose database is away still starts.
  (void)engine->SyncSchema<apps::test::TestTable>();
  return [engine](web::RequestContext& context) {
    context.Provide(*engine);
    context.Proceed();
  };
}

void StopDatabase() {
  if (opened_engine) opened_engine->Stop();
}

}  // namespace middleware
