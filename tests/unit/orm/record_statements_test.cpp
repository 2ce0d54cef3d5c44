#include "orm/record_statements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orm {
namespace {

const TableDescription kTable{"odd`table",
                              {
                                  {"id", {"BIGINT", 0}, true, true, false},
                                  {"na`me", {"VARCHAR", 255}, false, false, true},
                                  {"note", {"TEXT", 0}, false, false, true},
                              }};

TEST(RecordStatementsTest, Statements) {
  const std::vector<const ColumnDescription*> two = {&kTable.columns[1], &kTable.columns[2]};
  const struct {
    std::string name;
    std::string got;
    std::string want;
  } tests[] = {
      {"SelectStatement(where)", SelectStatement(kTable, "`id` > ? ORDER BY `id`"),
       "SELECT `id`, `na``me`, `note` FROM `odd``table` WHERE `id` > ? ORDER BY `id`"},
      {"SelectStatement(\"\")", SelectStatement(kTable, ""),
       "SELECT `id`, `na``me`, `note` FROM `odd``table`"},
      {"CountStatement(where)", CountStatement(kTable, "`note` IS NULL"),
       "SELECT COUNT(*) FROM `odd``table` WHERE `note` IS NULL"},
      {"CountStatement(\"\")", CountStatement(kTable, ""), "SELECT COUNT(*) FROM `odd``table`"},
      {"KeyCondition", KeyCondition(kTable.columns[0]), "`id`=?"},
      {"InsertStatement(two)", InsertStatement(kTable, two),
       "INSERT INTO `odd``table` (`na``me`, `note`) VALUES (?, ?)"},
      {"InsertStatement(none)", InsertStatement(kTable, {}),
       "INSERT INTO `odd``table` () VALUES ()"},
      {"DeleteStatement", DeleteStatement(kTable, kTable.columns[0]),
       "DELETE FROM `odd``table` WHERE `id`=?"},
  };
  for (const auto& test : tests) {
    EXPECT_EQ(test.got, test.want) << test.name << " = " << test.got << "; want " << test.want;
  }
}

}  // namespace
}  // namespace orm
