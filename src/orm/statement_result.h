#pragma once

#include <cstdint>

#include "orm/rows.h"

namespace orm {

// StatementResult is what the server answered to one statement: its result set (empty for a
// statement without one), the number of rows it changed and the AUTO_INCREMENT value its
// INSERT gave (0 when it gave none).
struct StatementResult {
  Rows rows;
  std::uint64_t affected_rows = 0;
  std::uint64_t insert_id = 0;
};

}  // namespace orm
