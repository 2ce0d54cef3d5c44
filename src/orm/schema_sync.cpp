/*
 * Compares a table description with the live schema and issues the statements that add what is
 * absent. SyncTable drives it in a fixed order, table, columns, indexes, with a check before each
 * change, and stops at the first error. The checks return a result around a bool, so a failed
 * check and a negative answer stay apart. Since what exists is skipped, a run that stopped halfway
 * can be repeated and goes on from there.
 */
#include "orm/schema_sync.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "orm/duplicate_key.h"
#include "orm/mysql_dialect.h"

namespace orm {
namespace {

// Found runs a prepared check and says whether it found a row.
base::Result<bool> Found(Backend& backend, std::string_view query, std::span<const Value> params) {
  base::Result<StatementResult> found = backend.RunPrepared(query, params);
  if (!found) return found.Err();
  return !found->rows.rows.empty();
}

base::Result<bool> TableExists(Backend& backend, const std::string& schema,
                               const TableDescription& table) {
  const std::array<Value, 2> params = {Value(schema), Value(table.name)};
  return Found(backend, kTableCheckQuery, params);
}

base::Result<void> CreateTable(Backend& backend, const TableDescription& table) {
  // The lease keeps one connection for the whole function, so the CREATE TABLE and the COMMIT or
  // ROLLBACK reach the same session.
  base::Result<ConnectionLease> transaction = backend.Begin();
  if (!transaction) return transaction.Err();
  base::Result<StatementResult> created = (*transaction)->RunPlain(CreateTableStatement(table));
  // The result of the ROLLBACK is dropped, so the caller learns why the create failed and not how
  // the cleanup went.
  if (!created) {
    (*transaction)->RunPlain("ROLLBACK");
    return created.Err();
  }
  base::Result<StatementResult> committed = (*transaction)->RunPlain("COMMIT");
  if (!committed) return committed.Err();
  return {};
}

base::Result<bool> ColumnExists(Backend& backend, const std::string& schema,
                                const TableDescription& table, const ColumnDescription& column) {
  // Quoting is done by a connection, so the literals are made inside the callback, on the
  // connection that then runs the text. They must stand in the order schema, table, column,
  // because they fill the query by position. Unlike the table and index checks, this one binds
  // nothing.
  auto check = [&](BackendConnection& connection) {
    const std::array<std::string, 3> literals = {connection.QuoteLiteral(schema),
                                                 connection.QuoteLiteral(table.name),
                                                 connection.QuoteLiteral(column.name)};
    return connection.RunPlain(BindLiterals(kColumnCheckQuery, literals));
  };
  base::Result<StatementResult> found = backend.Run(check);
  if (!found) return found.Err();
  return !found->rows.rows.empty();
}

base::Result<void> AddColumn(Backend& backend, const TableDescription& table,
                             const ColumnDescription& column) {
  base::Result<StatementResult> added = backend.RunPrepared(AddColumnStatement(table, column), {});
  if (!added) return added.Err();
  return {};
}

base::Result<bool> IndexExists(Backend& backend, const std::string& schema,
                               const TableDescription& table, const ColumnDescription& column) {
  // The lookup goes by the name IndexName gives, so an index on the same column under another name
  // does not count as present.
  const std::array<Value, 3> params = {Value(schema), Value(table.name), Value(IndexName(column))};
  return Found(backend, kIndexCheckQuery, params);
}

base::Result<void> AddIndex(Backend& backend, const TableDescription& table,
                            const ColumnDescription& column) {
  base::Result<StatementResult> added = backend.RunPrepared(AddIndexStatement(table, column), {});
  if (added) return {};
  // Rows already there that share a value are the site's to resolve; the error says which, and
  // is no duplicate-key error of an insert, so a caller does not take it for one.
  if (const std::optional<DuplicateKey> duplicate = AsDuplicateKey(added.Err())) {
    return base::Error{"orm: table " + table.name + ": unique index " + IndexName(column) +
                       " on column " + column.name + " not created: the column holds '" +
                       duplicate->entry + "' more than once"};
  }
  return added.Err();
}

}  // namespace

base::Result<void> SyncTable(Backend& backend, const std::string& schema,
                             const TableDescription& table) {
  base::Result<bool> table_exists = TableExists(backend, schema, table);
  // The first test asks whether the check ran, the second, on *table_exists, what it found. Taking
  // one for the other would try to create a table after a mere connection error.
  if (!table_exists) return table_exists.Err();
  if (!*table_exists) {
    if (base::Result<void> created = CreateTable(backend, table); !created) return created;
  }
  // A table created just above passes through this loop too, at the cost of one check per column.
  for (const ColumnDescription& column : table.columns) {
    base::Result<bool> column_exists = ColumnExists(backend, schema, table, column);
    if (!column_exists) return column_exists.Err();
    if (*column_exists) continue;
    if (base::Result<void> added = AddColumn(backend, table, column); !added) return added;
  }
  // Indexes wait for a loop of their own, since an index can only be added once its column exists.
  for (const ColumnDescription& column : table.columns) {
    // The primary key is unique and indexed as it is.
    if (column.primary_key || !(column.unique || column.indexed)) continue;
    base::Result<bool> index_exists = IndexExists(backend, schema, table, column);
    if (!index_exists) return index_exists.Err();
    if (*index_exists) continue;
    if (base::Result<void> added = AddIndex(backend, table, column); !added) return added;
  }
  return {};
}

}  // namespace orm
