/*
 * Turns record operations into a statement text with its parameters and passes both to Run, the
 * virtual call that the subclass ties to a connection. Exec keeps only the changed-row count of
 * the answer and Query only the rows; InsertRow calls Run itself because it needs insert_id. The
 * methods work on plain values and rows, and the templates in the header convert records on either
 * side of them. Values given for a record must match table.columns index by index.
 */
#include "orm/statement_runner.h"

#include <charconv>
#include <string>
#include <utility>

#include "orm/keyset_query.h"
#include "orm/mysql_dialect.h"
#include "orm/record_statements.h"

namespace orm {
namespace {

// The pointer leads into table.columns, so it is valid only as long as the table is, and UpdateRow
// can compute an index from it.
base::Result<const ColumnDescription*> KeyOf(const TableDescription& table) {
  const ColumnDescription* key = table.PrimaryKey();
  if (key == nullptr) return base::Error{"orm: table " + table.name + " has no primary key"};
  return key;
}

}  // namespace

base::Result<KeysetRows> StatementRunner::SelectKeyset(const TableDescription& table,
                                                       const Keyset& keyset,
                                                       std::string_view condition,
                                                       std::span<const Value> params) {
  base::Result<KeysetQuery> query = KeysetQuery::Plan(table, keyset, condition, params);
  if (!query) return query.Err();
  base::Result<Rows> selected = Query(query->Sql(), query->Params());
  if (!selected) return selected.Err();
  base::Result<KeysetRows> page = query->Arrange(std::move(selected).Value());
  if (!page || !keyset.total) return page;
  // The count takes the caller's condition and values, not the planned query's, so the total
  // covers all matching rows on both sides of the cursor.
  base::Result<std::uint64_t> total = CountRows(table, condition, params);
  if (!total) return total.Err();
  page->total = *total;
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
    // Zero stands for "leave as it is", so a field cannot be set back to zero this way; that takes
    // an Exec.
    if (column.primary_key || column.auto_increment || values[i].IsZero()) continue;
    set_columns.push_back(&column);
    params.push_back(values[i]);
  }
  // The key's value goes last because its "?" follows those of the SET list. Subtracting data()
  // gives the key column's index, which is also its index in values. For columns id, name, age
  // with values 7, "Ann", 0, only name is set and the parameters are "Ann", 7.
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
  // A 0 here means that the server reported no generated value; Insert then leaves the record's
  // key field untouched.
  return static_cast<std::int64_t>(result->insert_id);
}

base::Result<Rows> StatementRunner::SelectByKey(const Mapping& mapping, std::int64_t id) {
  // An empty text is taken to mean that the table has no primary key, and KeyOf is called only for
  // its error. The two must agree, since Err is meant for a failed result.
  if (mapping.select_by_key.empty()) return KeyOf(mapping.table).Err();
  const std::array<Value, 1> params = {Value(id)};
  return Query(mapping.select_by_key, params);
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
  // COUNT(*) without GROUP BY answers with one row holding one non-NULL cell, which at(0).at(0)
  // and the reads through text rely on.
  const std::optional<std::string>& text = rows->rows.at(0).at(0);
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), count);
  // from_chars stops at the first character that is no digit without reporting an error, so end is
  // compared too: "12x" would otherwise count as 12. A number too large for 64 bits sets error.
  if (error != std::errc() || end != text->data() + text->size()) {
    return base::Error{"orm: COUNT(*) gave \"" + *text + "\""};
  }
  return count;
}

}  // namespace orm
