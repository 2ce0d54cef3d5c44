/*
 * Builds the SQL texts of typed record access by joining strings; nothing here talks to a server.
 * Names pass through QuoteIdentifier, while a condition or WHERE text is copied in as it stands,
 * so its "?" marks keep their order. Select, count and delete share WhereClause, and a keyset page
 * is built on SelectStatement, so a change to the column list reaches pages too.
 */
#include "orm/record_statements.h"

#include "orm/mysql_dialect.h"

namespace orm {
namespace {

std::string WhereClause(std::string_view where_text) {
  if (where_text.empty()) return "";
  return " WHERE " + std::string(where_text);
}

// KeysetPart selects the rows meeting condition and key_test ("" for none), ordered by the key,
// with the limit written as given.
std::string KeysetPart(const TableDescription& table, const ColumnDescription& key,
                       std::string_view condition, std::string_view key_test, bool ascending,
                       std::string_view limit) {
  std::string where;
  // The parentheses keep an OR inside the condition from escaping the AND that may follow: "a=1 OR
  // b=2" becomes "(a=1 OR b=2) AND `id` > ?".
  if (!condition.empty()) where = "(" + std::string(condition) + ")";
  if (!key_test.empty()) {
    if (!where.empty()) where += " AND ";
    where += QuoteIdentifier(key.name) + std::string(key_test);
  }
  return SelectStatement(table, where) + " ORDER BY " + QuoteIdentifier(key.name) +
         (ascending ? " ASC" : " DESC") + " LIMIT " + std::string(limit);
}

}  // namespace

std::string KeysetStatement(const TableDescription& table, const ColumnDescription& key,
                            std::string_view condition, bool has_cursor, bool toward_larger) {
  if (!has_cursor) return KeysetPart(table, key, condition, "", toward_larger, "?");
  // With key id and toward_larger, the first half reads `id` > ? ascending and the second `id` <=
  // ? descending, LIMIT 1: the cursor's own row if it still matches, else the nearest below it.
  // Each half has its own ORDER BY and LIMIT, hence the parentheses.
  return "(" +
         KeysetPart(table, key, condition, toward_larger ? " > ?" : " < ?", toward_larger, "?") +
         ") UNION ALL (" +
         KeysetPart(table, key, condition, toward_larger ? " <= ?" : " >= ?", !toward_larger, "1") +
         ")";
}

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
  std::string names;
  std::string placeholders;
  // Both lists grow in step, so the nth "?" belongs to the nth name. With no columns the text ends
  // in "() VALUES ()", which MySQL takes as a row of defaults.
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
  return "DELETE FROM " + QuoteIdentifier(table.name) + WhereClause(KeyCondition(key));
}

}  // namespace orm
