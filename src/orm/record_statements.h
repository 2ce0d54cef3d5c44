#pragma once

#include <span>
#include <string>
#include <string_view>

#include "orm/table_description.h"

// The statements of typed record access. Table and column names come from the mapping and are
// quoted here; a WHERE text comes from the site's code and carries "?" placeholders for its
// values, which are bound, never written in.

namespace orm {

// SelectStatement writes "SELECT `a`, `b` FROM `t` WHERE where_text", every column in field
// order, without " WHERE ..." when where_text is empty.
std::string SelectStatement(const TableDescription& table, std::string_view where_text);

// CountStatement writes "SELECT COUNT(*) FROM `t` WHERE where_text", likewise.
std::string CountStatement(const TableDescription& table, std::string_view where_text);

// KeyCondition writes "`key`=?" for the table's primary key.
std::string KeyCondition(const ColumnDescription& key);

// InsertStatement writes "INSERT INTO `t` (`a`, `b`) VALUES (?, ?)" for the columns given.
std::string InsertStatement(const TableDescription& table,
                            std::span<const ColumnDescription* const> columns);

// KeysetStatement writes the select of one keyset page: the rows that meet condition (when it
// is not empty) on the cursor's far side, toward larger keys or smaller, nearest first, LIMIT
// ?; with a cursor, also the nearest row on its near side (UNION ALL), which tells whether a
// page lies there. Placeholders: condition's, the cursor, the limit, then, with a cursor,
// condition's and the cursor again.
std::string KeysetStatement(const TableDescription& table, const ColumnDescription& key,
                            std::string_view condition, bool has_cursor, bool toward_larger);

// DeleteStatement writes "DELETE FROM `t` WHERE `key`=?".
std::string DeleteStatement(const TableDescription& table, const ColumnDescription& key);

}  // namespace orm
