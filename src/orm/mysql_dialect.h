#pragma once

#include <span>
#include <string>
#include <string_view>

#include "orm/table_description.h"

// The MySQL dialect: how identifiers, types, column definitions and the statements of the
// schema synchronisation and of row updates are written.

namespace orm {

// The table check, prepared with the schema and the table name.
inline constexpr std::string_view kTableCheckQuery =
    "SELECT `TABLE_NAME` from `INFORMATION_SCHEMA`.`TABLES` WHERE `TABLE_SCHEMA`=? and "
    "`TABLE_NAME`=?";

// The column check, sent plain with the schema, the table name and the column name written in
// as quoted literals.
inline constexpr std::string_view kColumnCheckQuery =
    "SELECT `COLUMN_NAME` FROM `INFORMATION_SCHEMA`.`COLUMNS` WHERE `TABLE_SCHEMA` = ? AND "
    "`TABLE_NAME` = ? AND `COLUMN_NAME` = ?";

// The index check, prepared with the schema, the table name and the index name.
inline constexpr std::string_view kIndexCheckQuery =
    "SELECT `INDEX_NAME` FROM `INFORMATION_SCHEMA`.`STATISTICS` WHERE `TABLE_SCHEMA` = ? AND "
    "`TABLE_NAME` = ? AND `INDEX_NAME` = ? LIMIT 1";

// QuoteIdentifier encloses a table or column name in backquotes, doubling any inside it.
std::string QuoteIdentifier(std::string_view name);

// TypeText writes a SQL type: BIGINT without length as "BIGINT(20)", a type with a length L as
// "NAME(L)", any other bare.
std::string TypeText(const SqlType& type);

// ColumnDefinition writes a column's definition for CREATE TABLE and ALTER TABLE, ending in a
// blank: "`id` BIGINT(20) PRIMARY KEY AUTO_INCREMENT NOT NULL ".
std::string ColumnDefinition(const ColumnDescription& column);

// CreateTableStatement writes "CREATE TABLE IF NOT EXISTS `t` (DEF, DEF);" with each column
// definition stripped of its surrounding blanks.
std::string CreateTableStatement(const TableDescription& table);

// AddColumnStatement writes "ALTER TABLE `t` ADD DEF;" with the definition as built.
std::string AddColumnStatement(const TableDescription& table, const ColumnDescription& column);

// IndexName names the index a column asks for: "uniq_COLUMN" for a unique one, else
// "idx_COLUMN".
std::string IndexName(const ColumnDescription& column);

// AddIndexStatement writes "ALTER TABLE `t` ADD UNIQUE INDEX `uniq_c` (`c`);", or ADD INDEX
// with the plain index's name, for the index the column asks for.
std::string AddIndexStatement(const TableDescription& table, const ColumnDescription& column);

// UpdateStatement writes "UPDATE `t` SET `a` = ?, `b` = ? WHERE `key`=?" for the columns to
// set and the key column.
std::string UpdateStatement(const TableDescription& table,
                            std::span<const ColumnDescription* const> set_columns,
                            const ColumnDescription& key);

// BindLiterals replaces the "?" placeholders of sql, in order, by the given literals, which the
// caller has quoted and escaped.
std::string BindLiterals(std::string_view sql, std::span<const std::string> literals);

}  // namespace orm
