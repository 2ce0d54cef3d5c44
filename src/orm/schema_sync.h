#pragma once

#include <string>

#include "base/result.h"
#include "orm/backend.h"
#include "orm/table_description.h"

namespace orm {

// SyncTable brings a table of the schema up to date with its description: it creates the table
// when the schema lacks it, in a transaction of its own, adds each column the table lacks, then
// each index a column asks for that the table lacks by name (see IndexName). It never changes
// or drops a column or an index and never touches rows. The first statement that fails ends it
// with that statement's error; a unique index refused for rows that share a value names the
// table, the column and the value.
base::Result<void> SyncTable(Backend& backend, const std::string& schema,
                             const TableDescription& table);

}  // namespace orm
