#include "orm/mysql/open_engine.h"

#include <algorithm>
#include <array>
#include <string>

#include "orm/mysql/mysql_backend.h"

namespace orm {
namespace {

// The driver names the engine knows, each bound to a SQL dialect; only the MySQL client's has a
// driver in this build.
constexpr std::array<std::string_view, 8> kKnownDrivers = {
    kMysqlDriverName, "mysql", "mssql", "odbc", "postgres", "sqlite3", "oci8", "oracle",
};

}  // namespace

base::Result<std::unique_ptr<DatabaseEngine>> OpenEngine(std::string_view driver_name,
                                                         std::string_view source,
                                                         PoolLimits limits) {
  if (std::find(kKnownDrivers.begin(), kKnownDrivers.end(), driver_name) == kKnownDrivers.end()) {
    return base::Error{"Unsupported driver name: " + std::string(driver_name)};
  }
  if (driver_name != kMysqlDriverName) {
    return base::Error{"sql: unknown driver \"" + std::string(driver_name) +
                       "\" (forgotten import?)"};
  }
  base::Result<DataSource> parsed = ParseDataSource(source);
  if (!parsed) return parsed.Err();
  auto backend = std::make_unique<MysqlBackend>(*parsed, limits);
  return std::make_unique<DatabaseEngine>(std::string(driver_name), std::string(source),
                                          std::move(parsed).Value(), std::move(backend));
}

}  // namespace orm
