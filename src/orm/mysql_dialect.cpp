/*
 * Builds MySQL statement text from table and column descriptions. The statement writers share
 * QuoteIdentifier for names, and CREATE TABLE and ADD share ColumnDefinition, so a column reads
 * the same in both. Values appear as placeholders, which BindLiterals can fill in for statements
 * sent as plain text.
 */
#include "orm/mysql_dialect.h"

#include "base/ascii.h"

namespace orm {

std::string QuoteIdentifier(std::string_view name) {
  std::string quoted = "`";
  for (const char c : name) {
    // Doubling keeps a backquote from ending the name early: a`b becomes `a``b`.
    if (c == '`') quoted.push_back('`');
    quoted.push_back(c);
  }
  quoted.push_back('`');
  return quoted;
}

std::string TypeText(const SqlType& type) {
  // Only a missing length gets the default; a BIGINT of length 10 becomes BIGINT(10) below.
  if (type.name == "BIGINT" && type.length == 0) return "BIGINT(20)";
  if (type.length > 0) return type.name + "(" + std::to_string(type.length) + ")";
  return type.name;
}

std::string ColumnDefinition(const ColumnDescription& column) {
  std::string definition = QuoteIdentifier(column.name) + " " + TypeText(column.type) + " ";
  if (column.primary_key) {
    definition += "PRIMARY KEY ";
    // Written for a primary key only; on other columns the flag has no effect.
    if (column.auto_increment) definition += "AUTO_INCREMENT ";
  }
  definition += column.nullable ? "NULL " : "NOT NULL ";
  return definition;
}

std::string CreateTableStatement(const TableDescription& table) {
  std::string statement = "CREATE TABLE IF NOT EXISTS " + QuoteIdentifier(table.name) + " (";
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) statement += ", ";
    statement += base::Trim(ColumnDefinition(table.columns[i]), " ");
  }
  statement += ");";
  return statement;
}

std::string AddColumnStatement(const TableDescription& table, const ColumnDescription& column) {
  return "ALTER TABLE " + QuoteIdentifier(table.name) + " ADD " + ColumnDefinition(column) + ";";
}

std::string IndexName(const ColumnDescription& column) {
  return (column.unique ? "uniq_" : "idx_") + column.name;
}

std::string AddIndexStatement(const TableDescription& table, const ColumnDescription& column) {
  return "ALTER TABLE " + QuoteIdentifier(table.name) + " ADD " +
         (column.unique ? "UNIQUE INDEX " : "INDEX ") + QuoteIdentifier(IndexName(column)) + " (" +
         QuoteIdentifier(column.name) + ");";
}

// Values are bound in the order of set_columns, with the key's value last. set_columns must not be
// empty, or SET has nothing to assign.
std::string UpdateStatement(const TableDescription& table,
                            std::span<const ColumnDescription* const> set_columns,
                            const ColumnDescription& key) {
  std::string statement = "UPDATE " + QuoteIdentifier(table.name) + " SET ";
  for (std::size_t i = 0; i < set_columns.size(); ++i) {
    if (i > 0) statement += ", ";
    statement += QuoteIdentifier(set_columns[i]->name) + " = ?";
  }
  statement += " WHERE " + QuoteIdentifier(key.name) + "=?";
  return statement;
}

std::string BindLiterals(std::string_view sql, std::span<const std::string> literals) {
  std::string bound;
  std::size_t next = 0;
  for (const char c : sql) {
    // Inserted literals are not scanned again: "a=? AND b=?" with '?' and 'x' gives "a='?' AND
    // b='x'". Placeholders beyond the last literal stay as they are.
    if (c == '?' && next < literals.size()) {
      bound += literals[next++];
    } else {
      bound.push_back(c);
    }
  }
  return bound;
}

}  // namespace orm
