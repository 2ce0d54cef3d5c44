#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orm {

// SqlType is a column's SQL type: its name in capitals and its length, 0 for none.
struct SqlType {
  std::string name;
  int length = 0;

  friend bool operator==(const SqlType&, const SqlType&) = default;
};

// ColumnDescription is one column of a mapped table.
struct ColumnDescription {
  std::string name;
  SqlType type;
  bool primary_key = false;
  bool auto_increment = false;
  bool nullable = true;
  // unique asks for a unique index on the column, indexed for a plain one; a column asking for
  // both gets the unique index alone, which serves lookups as well.
  bool unique = false;
  bool indexed = false;

  friend bool operator==(const ColumnDescription&, const ColumnDescription&) = default;
};

// TableDescription is the table a record type maps to: its name and its columns, one per
// field, in field order.
struct TableDescription {
  std::string name;
  std::vector<ColumnDescription> columns;

  // PrimaryKey is the primary-key column, or nullptr when the table has none.
  const ColumnDescription* PrimaryKey() const {
    for (const ColumnDescription& column : columns) {
      if (column.primary_key) return &column;
    }
    return nullptr;
  }

  friend bool operator==(const TableDescription&, const TableDescription&) = default;
};

}  // namespace orm
