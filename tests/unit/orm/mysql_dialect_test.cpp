#include "orm/mysql_dialect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/test/models.h"
#include "orm/table_mapping.h"

namespace orm {
namespace {

const TableDescription& TestTable() {
  static const TableDescription table = DescribeTable<apps::test::TestTable>();
  return table;
}

TEST(MysqlDialectTest, TypeText) {
  const struct {
    SqlType input;
    std::string want;
  } tests[] = {
      {{"BIGINT", 0}, "BIGINT(20)"},
      {{"BIGINT", 11}, "BIGINT(11)"},
      {{"VARCHAR", 255}, "VARCHAR(255)"},
      {{"LONGTEXT", 0}, "LONGTEXT"},
      {{"INT", 0}, "INT"},
  };
  for (const auto& test : tests) {
    EXPECT_EQ(TypeText(test.input), test.want)
        << "TypeText(" << test.input.name << ", " << test.input.length << ") = \""
        << TypeText(test.input) << "\"; want \"" << test.want << "\"";
  }
}

TEST(MysqlDialectTest, ColumnDefinitionsOfTestTable) {
  const std::string want[] = {
      "`id` BIGINT(20) PRIMARY KEY AUTO_INCREMENT NOT NULL ",
      "`name` VARCHAR(255) NULL ",
      "`location` LONGTEXT NOT NULL ",
      "`salary` BIGINT(20) NULL ",
  };
  ASSERT_EQ(TestTable().columns.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const ColumnDescription& column = TestTable().columns[i];
    EXPECT_EQ(ColumnDefinition(column), want[i])
        << "ColumnDefinition(" << column.name << ") = \"" << ColumnDefinition(column)
        << "\"; want \"" << want[i] << "\"";
  }
}

TEST(MysqlDialectTest, CreateTableOfTestTable) {
  EXPECT_EQ(CreateTableStatement(TestTable()),
            "CREATE TABLE IF NOT EXISTS `test_table` (`id` BIGINT(20) PRIMARY KEY AUTO_INCREMENT "
            "NOT NULL, `name` VARCHAR(255) NULL, `location` LONGTEXT NOT NULL, `salary` "
            "BIGINT(20) NULL);");
}

TEST(MysqlDialectTest, AddColumnOfTestTable) {
  const std::string want[] = {
      "ALTER TABLE `test_table` ADD `id` BIGINT(20) PRIMARY KEY AUTO_INCREMENT NOT NULL ;",
      "ALTER TABLE `test_table` ADD `name` VARCHAR(255) NULL ;",
      "ALTER TABLE `test_table` ADD `location` LONGTEXT NOT NULL ;",
      "ALTER TABLE `test_table` ADD `salary` BIGINT(20) NULL ;",
  };
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const ColumnDescription& column = TestTable().columns[i];
    EXPECT_EQ(AddColumnStatement(TestTable(), column), want[i]) << "column " << column.name;
  }
}

TEST(MysqlDialectTest, UpdateStatement) {
  const std::vector<ColumnDescription>& columns = TestTable().columns;
  const struct {
    std::vector<const ColumnDescription*> set;
    std::string want;
  } tests[] = {
      {{&columns[1]}, "UPDATE `test_table` SET `name` = ? WHERE `id`=?"},
      {{&columns[1], &columns[2], &columns[3]},
       "UPDATE `test_table` SET `name` = ?, `location` = ?, `salary` = ? WHERE `id`=?"},
      {{}, "UPDATE `test_table` SET  WHERE `id`=?"},
  };
  for (const auto& test : tests) {
    EXPECT_EQ(UpdateStatement(TestTable(), test.set, columns[0]), test.want);
  }
}

TEST(MysqlDialectTest, QuoteIdentifier) {
  EXPECT_EQ(QuoteIdentifier("test_table"), "`test_table`");
  EXPECT_EQ(QuoteIdentifier("odd`name"), "`odd``name`");
}

TEST(MysqlDialectTest, BindLiterals) {
  const std::string literals[] = {"'shop'", "'test_table'", "'it\\'s?'"};
  EXPECT_EQ(BindLiterals(kColumnCheckQuery, literals),
            "SELECT `COLUMN_NAME` FROM `INFORMATION_SCHEMA`.`COLUMNS` WHERE `TABLE_SCHEMA` = "
            "'shop' AND `TABLE_NAME` = 'test_table' AND `COLUMN_NAME` = 'it\\'s?'");
}

}  // namespace
}  // namespace orm
