#include "orm/statement_runner.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <utility>

#include "orm/mysql/mysql_dialect.h"
#include "orm/mysql/record_statements.h"

namespace orm {
namespace {

base::Result<const ColumnDescription*> KeyOf(const TableDescription& table) {
  const ColumnDescription* key = table.PrimaryKey();
  if (key == nullptr) return base::Error{"orm: table " + table.name + " has no primary key"};
  return key;
}

base::Result<std::int64_t> KeyOfRow(const TableDescription& table, std::size_t key_index,
                                    const std::vector<std::optional<std::string>>& row) {
  const std::optional<std::string>& text = row.at(key_index);
  std::int64_t key = 0;
  if (text) {
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), key);
    if (error == std::errc() && end == text->data() + text->size()) return key;
  }
  return base::Error{"orm: a key of table " + table.name +
                     " that is no integer: " + text.value_or("NULL")};
}

}  // namespace

base::Result<StatementRunner::KeysetRows> StatementRunner::SelectKeyset(
    const TableDescription& table, const Keyset& keyset, std::string_view condition,
    std::span<const Value> params) {
  base::Result<const ColumnDescription*> key = KeyOf(table);
  if (!key) return key.Err();
  if (keyset.after && keyset.before) {
    return base::Error{"orm: a keyset page lies after a key or before one, not both"};
  }
  if (keyset.limit < 1 || keyset.limit == std::numeric_limits<std::int64_t>::max()) {
    return base::Error{"orm: a keyset page's limit " + std::to_string(keyset.limit) +
                       " is not a number of records"};
  }
  const std::optional<std::int64_t> cursor = keyset.after ? keyset.after : keyset.before;
  const bool toward_larger =
      keyset.after || (!keyset.before && keyset.order == KeyOrder::kAscending);
  std::vector<Value> bound(params.begin(), params.end());
  if (cursor) bound.emplace_back(*cursor);
  // One record more than the page tells whether another page follows.
  bound.emplace_back(keyset.limit + 1);
  if (cursor) {
    bound.insert(bound.end(), params.begin(), params.end());
    bound.emplace_back(*cursor);
  }
  base::Result<Rows> selected =
      Query(KeysetStatement(table, **key, condition, cursor.has_value(), toward_larger), bound);
  if (!selected) return selected.Err();

  const auto key_index = static_cast<std::size_t>(*key - table.columns.data());
  std::vector<std::pair<std::int64_t, std::size_t>> beyond;  // key, row index
  bool any_behind = false;
  for (std::size_t i = 0; i < selected->rows.size(); ++i) {
    base::Result<std::int64_t> row_key = KeyOfRow(table, key_index, selected->rows[i]);
    if (!row_key) return row_key.Err();
    if (cursor && (toward_larger ? *row_key <= *cursor : *row_key >= *cursor)) {
      any_behind = true;
    } else {
      beyond.emplace_back(*row_key, i);
    }
  }
  // The parts of a UNION come in no promised order, so the page is put in order here.
  std::sort(beyond.begin(), beyond.end(), [toward_larger](const auto& a, const auto& b) {
    return toward_larger ? a.first < b.first : a.first > b.first;
  });
  const bool more_beyond = beyond.size() > static_cast<std::size_t>(keyset.limit);
  if (more_beyond) beyond.resize(static_cast<std::size_t>(keyset.limit));

  KeysetRows page;
  if (!beyond.empty()) {
    const std::int64_t smallest = toward_larger ? beyond.front().first : beyond.back().first;
    const std::int64_t largest = toward_larger ? beyond.back().first : beyond.front().first;
    if (toward_larger ? any_behind : more_beyond) page.before = smallest;
    if (toward_larger ? more_beyond : any_behind) page.after = largest;
  }
  if ((keyset.order == KeyOrder::kAscending) != toward_larger) {
    std::reverse(beyond.begin(), beyond.end());
  }
  page.rows.reserve(beyond.size());
  for (const auto& [row_key, index] : beyond) page.rows.push_back(std::move(selected->rows[index]));
  if (keyset.total) {
    base::Result<std::uint64_t> total = CountRows(table, condition, params);
    if (!total) return total.Err();
    page.total = *total;
  }
  return page;
}

base::Result<std::uint64_t> StatementRunner::Exec(std::string_view sql,
                                                  std::span<const Value> params) {
  base::Result<StatementResult> result = Run(sql, params);
  if (!result) return result.Err();
  return result->affected_rows;
}

base::Result<Rows> StatementRunner::Query(std::string_view sql, std::span<const Value> params) {
  base::Result<StatementResult> result = Run(sql, params);
  if (!result) return result.Err();
  return std::move(result->rows);
}

base::Result<std::uint64_t> StatementRunner::UpdateRow(const TableDescription& table,
                                                       const std::vector<Value>& values) {
  base::Result<const ColumnDescription*> key = KeyOf(table);
  if (!key) return key.Err();
  std::vector<const ColumnDescription*> set_columns;
  std::vector<Value> params;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const ColumnDescription& column = table.columns[i];
    if (column.primary_key || column.auto_increment || values[i].IsZero()) continue;
    set_columns.push_back(&column);
    params.push_back(values[i]);
  }
  params.push_back(values[static_cast<std::size_t>(*key - table.columns.data())]);
  return Exec(UpdateStatement(table, set_columns, **key), params);
}

base::Result<std::int64_t> StatementRunner::InsertRow(const TableDescription& table,
                                                      const std::vector<Value>& values) {
  std::vector<const ColumnDescription*> columns;
  std::vector<Value> params;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    // A zero key is left out, so that the server picks the next one.
    if (table.columns[i].auto_increment && values[i].IsZero()) continue;
    columns.push_back(&table.columns[i]);
    params.push_back(values[i]);
  }
  base::Result<StatementResult> result = Run(InsertStatement(table, columns), params);
  if (!result) return result.Err();
  return static_cast<std::int64_t>(result->insert_id);
}

base::Result<Rows> StatementRunner::SelectByKey(const TableDescription& table, std::int64_t id) {
  base::Result<const ColumnDescription*> key = KeyOf(table);
  if (!key) return key.Err();
  const std::array<Value, 1> params = {Value(id)};
  return Query(SelectStatement(table, KeyCondition(**key)), params);
}

base::Result<Rows> StatementRunner::SelectRows(const TableDescription& table,
                                               std::string_view where_text,
                                               std::span<const Value> params) {
  return Query(SelectStatement(table, where_text), params);
}

base::Result<std::uint64_t> StatementRunner::DeleteRow(const TableDescription& table,
                                                       std::int64_t id) {
  base::Result<const ColumnDescription*> key = KeyOf(table);
  if (!key) return key.Err();
  const std::array<Value, 1> params = {Value(id)};
  return Exec(DeleteStatement(table, **key), params);
}

base::Result<std::uint64_t> StatementRunner::CountRows(const TableDescription& table,
                                                       std::string_view where_text,
                                                       std::span<const Value> params) {
  base::Result<Rows> rows = Query(CountStatement(table, where_text), params);
  if (!rows) return rows.Err();
  std::uint64_t count = 0;
  const std::optional<std::string>& text = rows->rows.at(0).at(0);
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), count);
  if (error != std::errc() || end != text->data() + text->size()) {
    return base::Error{"orm: COUNT(*) gave \"" + *text + "\""};
  }
  return count;
}

}  // namespace orm
