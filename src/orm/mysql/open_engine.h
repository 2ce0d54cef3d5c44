#pragma once

#include <memory>
#include <string_view>

#include "base/result.h"
#include "orm/database_engine.h"
#include "orm/pool_limits.h"

namespace orm {

// The driver name of the MySQL client, the one driver this build has.
inline constexpr std::string_view kMysqlDriverName = "mysqlc";

// OpenEngine opens the engine for a driver name and a data source string without connecting;
// its pool of MySQL connections keeps to the limits. Errors: "Unsupported driver name: NAME"
// for a name it does not know; "sql: unknown driver \"NAME\" (forgotten import?)" for a known
// name whose driver this build lacks; the data source string's parse error.
base::Result<std::unique_ptr<DatabaseEngine>> OpenEngine(std::string_view driver_name,
                                                         std::string_view source,
                                                         PoolLimits limits = {});

}  // namespace orm
