#include "orm/schema_sync.h"

#include <array>

#include "orm/mysql/mysql_dialect.h"

namespace orm {
namespace {

Result<bool> TableExists(ConnectionPool& pool, const std::string& schema,
                         const TableDescription& table) {
  const std::array<Value, 2> params = {Value(schema), Value(table.name)};
  return pool.Run([&](Connection& connection) -> Result<bool> {
    Result<StatementResult> found = connection.RunPrepared(kTableCheckQuery, params);
    if (!found) return found.Err();
    return !found->rows.rows.empty();
  });
}

std::optional<Error> CreateTable(ConnectionPool& pool, const TableDescription& table) {
  Result<PooledConnection> transaction = pool.Begin();
  if (!transaction) return transaction.Err();
  Result<StatementResult> created = (*transaction)->RunPlain(CreateTableStatement(table));
  if (!created) {
    (*transaction)->RunPlain("ROLLBACK");
    return created.Err();
  }
  Result<StatementResult> committed = (*transaction)->RunPlain("COMMIT");
  if (!committed) return committed.Err();
  return std::nullopt;
}

Result<bool> ColumnExists(ConnectionPool& pool, const std::string& schema,
                          const TableDescription& table, const ColumnDescription& column) {
  return pool.Run([&](Connection& connection) -> Result<bool> {
    const std::array<std::string, 3> literals = {connection.QuoteLiteral(schema),
                                                 connection.QuoteLiteral(table.name),
                                                 connection.QuoteLiteral(column.name)};
    Result<StatementResult> found = connection.RunPlain(BindLiterals(kColumnCheckQuery, literals));
    if (!found) return found.Err();
    return !found->rows.rows.empty();
  });
}

std::optional<Error> AddColumn(ConnectionPool& pool, const TableDescription& table,
                               const ColumnDescription& column) {
  Result<StatementResult> added = pool.Run([&](Connection& connection) {
    return connection.RunPrepared(AddColumnStatement(table, column), {});
  });
  if (!added) return added.Err();
  return std::nullopt;
}

}  // namespace

std::optional<Error> SyncTable(ConnectionPool& pool, const std::string& schema,
                               const TableDescription& table) {
  Result<bool> table_exists = TableExists(pool, schema, table);
  if (!table_exists) return table_exists.Err();
  if (!*table_exists) {
    if (std::optional<Error> error = CreateTable(pool, table)) return error;
  }
  for (const ColumnDescription& column : table.columns) {
    Result<bool> column_exists = ColumnExists(pool, schema, table, column);
    if (!column_exists) return column_exists.Err();
    if (*column_exists) continue;
    if (std::optional<Error> error = AddColumn(pool, table, column)) return error;
  }
  return std::nullopt;
}

}  // namespace orm
