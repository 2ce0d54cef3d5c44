/*
 * Synchronises the test_table model with databases in different states and checks the outcome in
 * two ways: the exact sequence of statements in the server's log and, in some tests, the columns
 * the table ends up with. The helpers build the expected log entries in groups, which each test
 * joins in the order they should run. Tables that must exist beforehand are created as root, which
 * keeps that statement out of the account's log.
 */
#include <gtest/gtest.h>
#include <mysqld_error.h>

#include <string>
#include <vector>

#include "apps/test/models.h"
#include "orm/database_engine.h"
#include "unit/orm/scratch_database.h"

namespace orm {
namespace {

using apps::test::TestTable;
using test_db::LogEntry;
using test_db::RunAsRoot;
using test_db::ScratchDatabase;

// The wanted statement, compared character for character with the log. Its final ";" is never
// logged, so the tests pass it through AsLogged first.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS `test_table` (`id` BIGINT(20) PRIMARY KEY AUTO_INCREMENT NOT "
    "NULL, `name` VARCHAR(255) NULL, `location` LONGTEXT NOT NULL, `salary` BIGINT(20) NULL);";

// A prepared statement is logged twice: once as prepared, with its ? marks, and once as executed,
// with the values filled in.
std::vector<LogEntry> TableCheck(const std::string& schema) {
  return {
      {"Prepare",
       "SELECT `TABLE_NAME` from `INFORMATION_SCHEMA`.`TABLES` WHERE `TABLE_SCHEMA`=? and "
       "`TABLE_NAME`=?"},
      {"Execute", "SELECT `TABLE_NAME` from `INFORMATION_SCHEMA`.`TABLES` WHERE `TABLE_SCHEMA`='" +
                      schema + "' and `TABLE_NAME`='test_table'"},
  };
}

// The column check is a plain query with the names written into its text, so it leaves one entry
// where the table check leaves two.
LogEntry ColumnCheck(const std::string& schema, const std::string& column) {
  return {"Query",
          "SELECT `COLUMN_NAME` FROM `INFORMATION_SCHEMA`.`COLUMNS` WHERE `TABLE_SCHEMA` = '" +
              schema + "' AND `TABLE_NAME` = 'test_table' AND `COLUMN_NAME` = '" + column + "'"};
}

// AsLogged is a statement as the general log shows it: the server drops trailing ";" and
// blanks before it logs and runs a statement.
std::string AsLogged(std::string statement) {
  // Blanks and semicolons are taken off in one loop because they can be mixed: "NULL ;" first
  // loses ";" and then the blank before it.
  while (!statement.empty() && (statement.back() == ';' || statement.back() == ' ')) {
    statement.pop_back();
  }
  return statement;
}

// Statements joins groups of expected log entries.
std::vector<LogEntry> Statements(std::initializer_list<std::vector<LogEntry>> groups) {
  std::vector<LogEntry> all;
  for (const std::vector<LogEntry>& group : groups)
    all.insert(all.end(), group.begin(), group.end());
  return all;
}

// Columns describes the columns of test_table in the scratch database as "name TYPE NULL|NOT
// NULL", in table order.
std::vector<std::string> Columns(const ScratchDatabase& scratch) {
  // Asked as root, so the query does not show up in scratch.Log() and a test may call this before
  // or after reading the log.
  base::Result<Rows> rows = test_db::RootEngine().Query(
      "SELECT CONCAT(COLUMN_NAME, ' ', UPPER(COLUMN_TYPE), IF(IS_NULLABLE = 'YES', ' NULL', ' NOT "
      "NULL')) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = ? AND TABLE_NAME = "
      "'test_table' ORDER BY ORDINAL_POSITION",
      scratch.Name());
  std::vector<std::string> columns;
  // An error is returned as if it were a column, so the caller's comparison fails and prints the
  // server's message.
  if (!rows) return {"error: " + rows.Err().message};
  for (const auto& row : rows->rows) columns.push_back(row[0].value_or("NULL?"));
  return columns;
}

class SyncSchemaTest : public ::testing::Test {
 protected:
  // Opens an engine for this one call and closes it when the call is done. The Result is returned
  // by value, so it outlives the engine.
  base::Result<void> Sync() {
    return ScratchDatabase::Open(scratch_.Source())->SyncSchema<TestTable>();
  }
  void CreateAsRoot(const std::string& columns) {
    RunAsRoot("CREATE TABLE `" + scratch_.Name() + "`.`test_table` (" + columns + ")");
  }

  ScratchDatabase scratch_;
};

// The columns are checked even though the table has just been created, so four column checks
// follow the COMMIT.
TEST_F(SyncSchemaTest, EmptyDatabaseCreatesTheTable) {
  const base::Result<void> synced = Sync();
  ASSERT_TRUE(synced) << synced.Err().message;

  const std::string& db = scratch_.Name();
  EXPECT_EQ(
      scratch_.Log(),
      Statements(
          {TableCheck(db),
           {{"Query", "START TRANSACTION"}, {"Query", AsLogged(kCreateTable)}, {"Query", "COMMIT"}},
           {ColumnCheck(db, "id"), ColumnCheck(db, "name"), ColumnCheck(db, "location"),
            ColumnCheck(db, "salary")}}));
  const std::vector<std::string> want = {"id BIGINT(20) NOT NULL", "name VARCHAR(255) NULL",
                                         "location LONGTEXT NOT NULL", "salary BIGINT(20) NULL"};
  EXPECT_EQ(Columns(scratch_), want);
}

// With nothing missing, the log must hold checks alone: no transaction, no CREATE and no ALTER.
TEST_F(SyncSchemaTest, CompleteTableOnlyChecks) {
  CreateAsRoot(
      "`id` BIGINT(20) PRIMARY KEY AUTO_INCREMENT, `name` VARCHAR(255), `location` LONGTEXT NOT "
      "NULL, `salary` BIGINT(20)");
  const base::Result<void> synced = Sync();
  ASSERT_TRUE(synced) << synced.Err().message;

  const std::string& db = scratch_.Name();
  EXPECT_EQ(scratch_.Log(), Statements({TableCheck(db),
                                        {ColumnCheck(db, "id"), ColumnCheck(db, "name"),
                                         ColumnCheck(db, "location"), ColumnCheck(db, "salary")}}));
}

TEST_F(SyncSchemaTest, MissingColumnIsAdded) {
  CreateAsRoot(
      "`id` BIGINT(20) PRIMARY KEY AUTO_INCREMENT, `name` VARCHAR(255), `location` LONGTEXT NOT "
      "NULL");
  const base::Result<void> synced = Sync();
  ASSERT_TRUE(synced) << synced.Err().message;

  const std::string& db = scratch_.Name();
  const std::string alter = "ALTER TABLE `test_table` ADD `salary` BIGINT(20) NULL ;";
  // The ALTER is prepared and runs outside a transaction, unlike the CREATE TABLE in an empty
  // database, which is a plain query between START TRANSACTION and COMMIT.
  EXPECT_EQ(scratch_.Log(),
            Statements({TableCheck(db),
                        {ColumnCheck(db, "id"), ColumnCheck(db, "name"),
                         ColumnCheck(db, "location"), ColumnCheck(db, "salary")},
                        {{"Prepare", AsLogged(alter)}, {"Execute", AsLogged(alter)}}}));
  // ADD without a position puts the new column at the end, so the last one is the one to look at.
  EXPECT_EQ(Columns(scratch_).back(), "salary BIGINT(20) NULL");
}

TEST_F(SyncSchemaTest, ExistingColumnsAreLeftAsTheyAre) {
  // This table differs from the model in three ways: an extra column, name as TEXT instead of
  // VARCHAR(255), and location allowing NULL. Columns are matched by name alone, so none of this
  // is altered.
  CreateAsRoot(
      "`id` BIGINT(20) PRIMARY KEY AUTO_INCREMENT, `extra` INT, `name` TEXT, `location` LONGTEXT "
      "NULL, `salary` BIGINT(20)");
  const base::Result<void> synced = Sync();
  ASSERT_TRUE(synced) << synced.Err().message;

  const std::vector<std::string> want = {"id BIGINT(20) NOT NULL", "extra INT(11) NULL",
                                         "name TEXT NULL", "location LONGTEXT NULL",
                                         "salary BIGINT(20) NULL"};
  EXPECT_EQ(Columns(scratch_), want);
}

TEST_F(SyncSchemaTest, RefusedAlterEndsTheSynchronisation) {
  // The table has a primary key but no id column. Adding id would bring a second primary key,
  // which MySQL refuses.
  CreateAsRoot("`code` INT PRIMARY KEY, `name` VARCHAR(255)");
  const base::Result<void> synced = Sync();
  ASSERT_FALSE(synced) << "SyncSchema succeeded; want the server's refusal of a second primary key";
  EXPECT_EQ(synced.Err().code, ER_MULTIPLE_PRI_KEY) << synced.Err().message;

  const std::string& db = scratch_.Name();
  const std::string alter =
      "ALTER TABLE `test_table` ADD `id` BIGINT(20) PRIMARY KEY AUTO_INCREMENT NOT NULL ;";
  // The log must end with the failed ALTER. The model's other columns are not checked, not even
  // location and salary, which are missing as well.
  EXPECT_EQ(scratch_.Log(),
            Statements({TableCheck(db),
                        {ColumnCheck(db, "id")},
                        {{"Prepare", AsLogged(alter)}, {"Execute", AsLogged(alter)}}}));
}

TEST_F(SyncSchemaTest, EmptyDatabaseNameRollsBack) {
  // The empty name logs in without selecting a database. The table check then finds nothing, so
  // the CREATE TABLE is tried and fails for want of a database.
  const base::Result<void> synced =
      ScratchDatabase::Open(scratch_.Source(""))->SyncSchema<TestTable>();
  ASSERT_FALSE(synced) << "SyncSchema succeeded; want the server's \"No database selected\"";
  EXPECT_EQ(synced.Err().code, ER_NO_DB_ERROR) << synced.Err().message;
  // The failed CREATE ends in ROLLBACK where a successful one has COMMIT, and no column check
  // follows.
  EXPECT_EQ(scratch_.Log(), Statements({TableCheck(""),
                                        {{"Query", "START TRANSACTION"},
                                         {"Query", AsLogged(kCreateTable)},
                                         {"Query", "ROLLBACK"}}}));
}

}  // namespace
}  // namespace orm
