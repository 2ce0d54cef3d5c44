#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/result.h"
#include "orm/field_text.h"
#include "orm/table_description.h"

namespace orm {

// RecordFromRow reads a record from a row selected with the record's columns in field order.
// A value that is not one of its field's type (text in an integer field) fails, naming the
// column.
template <class Record>
base::Result<Record> RecordFromRow(const TableDescription& table,
                                   const std::vector<std::optional<std::string>>& row) {
  if (row.size() != table.columns.size()) {
    return base::Error{"orm: a row of " + std::to_string(row.size()) + " columns for table " +
                       table.name + " of " + std::to_string(table.columns.size())};
  }
  Record record{};
  std::size_t index = 0;
  std::optional<std::size_t> failed;
  const auto read = [&](const auto& field) {
    if (!failed && !ReadFieldText(row[index], record.*field.member)) failed = index;
    ++index;
  };
  std::apply([&](const auto&... field) { (read(field), ...); }, Record::kFields);
  if (failed) {
    return base::Error{"orm: column " + table.name + "." + table.columns[*failed].name +
                       " holds \"" + *row[*failed] + "\", which its field cannot hold"};
  }
  return record;
}

// RecordsFromRows reads a record from each row, as RecordFromRow does, failing at the first row
// that fails.
template <class Record>
base::Result<std::vector<Record>> RecordsFromRows(
    const TableDescription& table,
    const std::vector<std::vector<std::optional<std::string>>>& rows) {
  std::vector<Record> records;
  records.reserve(rows.size());
  for (const std::vector<std::optional<std::string>>& row : rows) {
    base::Result<Record> record = RecordFromRow<Record>(table, row);
    if (!record) return record.Err();
    records.push_back(std::move(record).Value());
  }
  return records;
}

// SetPrimaryKey sets the record's primary-key field, when it has one of integer type, to id.
template <class Record>
void SetPrimaryKey(const TableDescription& table, Record& record, std::int64_t id) {
  const ColumnDescription* key = table.PrimaryKey();
  if (key == nullptr) return;
  const auto key_index = static_cast<std::size_t>(key - table.columns.data());
  std::size_t index = 0;
  const auto set = [&](const auto& field) {
    using Member = std::remove_cvref_t<decltype(record.*field.member)>;
    if constexpr (std::is_same_v<Member, std::int64_t> ||
                  std::is_same_v<Member, std::optional<std::int64_t>>) {
      if (index == key_index) record.*field.member = id;
    }
    ++index;
  };
  std::apply([&](const auto&... field) { (set(field), ...); }, Record::kFields);
}

}  // namespace orm
