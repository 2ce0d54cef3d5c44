#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "base/result.h"
#include "orm/database_engine.h"
#include "orm/table_mapping.h"

namespace apps::test {

// TestTable is the demonstration record, mapped to the table test_table.
struct TestTable {
  std::int64_t Id = 0;
  std::string Name;
  std::string Location;
  std::int64_t Salary = 0;

  static constexpr std::string_view kRecordName = "TestTable";
  static constexpr auto kFields = std::tuple{
      orm::Field{"Id", &TestTable::Id},
      orm::Field{"Name", &TestTable::Name},
      orm::Field{"Location", &TestTable::Location, "longtext not null"},
      orm::Field{"Salary", &TestTable::Salary},
  };

  // Update writes this record's non-zero fields into the row with its Id; the number of rows
  // changed is dropped.
  base::Result<void> Update(orm::DatabaseEngine& engine) const;
};

}  // namespace apps::test
