#pragma once

#include <mysql.h>

#include <span>
#include <string_view>

#include "base/result.h"
#include "orm/mysql/connection.h"
#include "orm/value.h"

namespace orm {

// RunPreparedStatement prepares sql on the connection's server, executes it with params bound
// to its placeholders in order, reads its whole result and closes the statement again.
base::Result<StatementResult> RunPreparedStatement(MYSQL* mysql, std::string_view sql,
                                                   std::span<const Value> params);

}  // namespace orm
