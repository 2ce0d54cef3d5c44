/*
 * Builds the SELECT, COUNT, INSERT and DELETE texts for a described table. Names are quoted with
 * QuoteIdentifier, values are left as placeholders, and conditions go through WhereClause.
 */
#include "orm/mysql/record_statements.h"

#include "orm/mysql/mysql_dialect.h"

namespace orm {
namespace {

// where_text is inserted as it stands; when it is empty the statement covers the whole table.
std::string WhereClause(std::string_view where_text) {
  if (where_text.empty()) return "";
  return " WHERE " + std::string(where_text);
}

}  // namespace

std::string SelectStatement(const TableDescription& table, std::string_view where_text) {
  std::string statement = "SELECT ";
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) statement += ", ";
    statement += QuoteIdentifier(table.columns[i].name);
  }
  return statement + " FROM " + QuoteIdentifier(table.name) + WhereClause(where_text);
}

std::string CountStatement(const TableDescription& table, std::string_view where_text) {
  return "SELECT COUNT(*) FROM " + QuoteIdentifier(table.name) + WhereClause(where_text);
}

std::string KeyCondition(const ColumnDescription& key) { return QuoteIdentifier(key.name) + "=?"; }

std::string InsertStatement(const TableDescription& table,
                            std::span<const ColumnDescription* const> columns) {
  // Both lists grow in the same pass, so the nth placeholder belongs to the nth name and values
  // must be bound in the order of columns. With no columns the result is "() VALUES ()", which
  // MySQL takes as a row of defaults.
  std::string names;
  std::string placeholders;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) {
      names += ", ";
      placeholders += ", ";
    }
    names += QuoteIdentifier(columns[i]->name);
    placeholders += "?";
  }
  return "INSERT INTO " + QuoteIdentifier(table.name) + " (" + names + ") VALUES (" + placeholders +
         ")";
}

std::string DeleteStatement(const TableDescription& table, const ColumnDescription& key) {
  // KeyCondition is never empty, so this DELETE always has its WHERE.
  return "DELETE FROM " + QuoteIdentifier(table.name) + WhereClause(KeyCondition(key));
}

}  // namespace orm
