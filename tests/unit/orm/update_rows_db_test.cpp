/*
 * Checks UpdateRows against a MySQL server, both by the SQL it sends and by the rows it leaves.
 * The fixture creates test_table, seeds three rows as root and then notes the log's length, so
 * that UpdateLog returns only what came later. Each test passes a TestTable whose Id picks the row
 * and whose other fields are the new values, then compares the log, the rows or the connections.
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

// The rows of test_table, each as "id|name|location|salary".
std::vector<std::string> TableRows(const ScratchDatabase& scratch) {
  // CONCAT_WS skips NULL arguments, so without IFNULL a row (7, NULL, 'Rome', 700) would read
  // "7|Rome|700" and its parts would shift. The location column is NOT NULL and needs no such
  // guard.
  base::Result<Rows> rows = test_db::RootEngine().Query(
      "SELECT CONCAT_WS('|', id, IFNULL(name, 'NULL'), location, IFNULL(salary, 'NULL')) FROM `" +
      scratch.Name() + "`.`test_table` ORDER BY id");
  if (!rows) return {"error: " + rows.Err().message};
  std::vector<std::string> lines;
  for (const auto& row : rows->rows) lines.push_back(row[0].value_or("NULL?"));
  return lines;
}

class UpdateRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = ScratchDatabase::Open(scratch_.Source());
    const base::Result<void> synced = engine_->SyncSchema<TestTable>();
    ASSERT_TRUE(synced) << synced.Err().message;
    RunAsRoot("INSERT INTO `" + scratch_.Name() +
              "`.`test_table` (id, name, location, salary) VALUES (6, 'Six', 'Oslo', 600), "
              "(7, 'Seven', 'Rome', 700), (8, 'Eight', 'Lima', 800)");
    log_before_ = scratch_.Log().size();
  }

  // UpdateLog is what the account sent after the set-up.
  std::vector<LogEntry> UpdateLog() const {
    std::vector<LogEntry> log = scratch_.Log();
    // Drops the first log_before_ entries: with 12 entries after the set-up and 14 now, the last
    // two are returned. The cast is there because iterators move by a signed distance.
    return {log.begin() + static_cast<std::ptrdiff_t>(log_before_), log.end()};
  }

  // Mirrors the rows inserted in SetUp and has to be changed along with them.
  const std::vector<std::string> kUnchanged = {"6|Six|Oslo|600", "7|Seven|Rome|700",
                                               "8|Eight|Lima|800"};
  ScratchDatabase scratch_;
  std::unique_ptr<DatabaseEngine> engine_;
  std::size_t log_before_ = 0;
};

// An empty text or a zero number means "leave this column alone", so Rome and 700 stay. It follows
// that UpdateRows cannot be used to set such a field to empty or zero.
TEST_F(UpdateRowsTest, SetsOnlyTheNonZeroFields) {
  const base::Result<std::uint64_t> changed = engine_->UpdateRows(TestTable{7, "Sieben", "", 0});
  ASSERT_TRUE(changed) << changed.Err().message;
  EXPECT_EQ(*changed, 1u);

  // One call logs two entries: the statement as prepared, with its placeholders, and the statement
  // as executed, with the values filled in.
  const std::vector<LogEntry> want = {
      {"Prepare", "UPDATE `test_table` SET `name` = ? WHERE `id`=?"},
      {"Execute", "UPDATE `test_table` SET `name` = 'Sieben' WHERE `id`=7"},
  };
  EXPECT_EQ(UpdateLog(), want);
  const std::vector<std::string> rows = {"6|Six|Oslo|600", "7|Sieben|Rome|700", "8|Eight|Lima|800"};
  EXPECT_EQ(TableRows(scratch_), rows);
}

// A negative number counts as non-zero, so salary is set to -1.
TEST_F(UpdateRowsTest, SetsEveryNonZeroFieldInColumnOrder) {
  const base::Result<std::uint64_t> changed =
      engine_->UpdateRows(TestTable{8, "Ocho", "Quito", -1});
  ASSERT_TRUE(changed) << changed.Err().message;
  EXPECT_EQ(*changed, 1u);

  const std::vector<LogEntry> want = {
      {"Prepare", "UPDATE `test_table` SET `name` = ?, `location` = ?, `salary` = ? WHERE `id`=?"},
      {"Execute",
       "UPDATE `test_table` SET `name` = 'Ocho', `location` = 'Quito', `salary` = -1 WHERE "
       "`id`=8"},
  };
  EXPECT_EQ(UpdateLog(), want);
  EXPECT_EQ(TableRows(scratch_).back(), "8|Ocho|Quito|-1");
}

// With every field left out, the SET list is empty and WHERE follows directly, which the server
// rejects as a syntax error while preparing.
TEST_F(UpdateRowsTest, AllFieldsZeroIsRefusedByTheServer) {
  const base::Result<std::uint64_t> changed = engine_->UpdateRows(TestTable{7, "", "", 0});
  ASSERT_FALSE(changed) << "UpdateRows succeeded; want the server's syntax error";
  EXPECT_EQ(changed.Err().code, ER_PARSE_ERROR) << changed.Err().message;
  // The server logs no statement it could not parse; its error quotes where it stopped.
  EXPECT_NE(changed.Err().message.find("near 'WHERE `id`=?'"), std::string::npos)
      << changed.Err().message;
  EXPECT_EQ(UpdateLog(), std::vector<LogEntry>());
  EXPECT_EQ(TableRows(scratch_), kUnchanged);
}

// Matching no row is a success with a count of 0, not an error. An Id of 0 is still used in the
// WHERE clause and does not widen the update to other rows.
TEST_F(UpdateRowsTest, UnknownIdChangesNothing) {
  for (const std::int64_t id : {0, 99}) {
    const base::Result<std::uint64_t> changed = engine_->UpdateRows(TestTable{id, "Nobody", "", 0});
    ASSERT_TRUE(changed) << "UpdateRows(Id " << id << "): " << changed.Err().message;
    EXPECT_EQ(*changed, 0u) << "UpdateRows(Id " << id << ")";
  }
  EXPECT_EQ(TableRows(scratch_), kUnchanged);
}

TEST_F(UpdateRowsTest, ReusesIdleConnections) {
  for (int i = 0; i < 3; ++i) {
    // The later rounds write a name that is already stored, so only success is checked and not the
    // count.
    const base::Result<std::uint64_t> changed = engine_->UpdateRows(TestTable{6, "Sei", "", 0});
    ASSERT_TRUE(changed) << changed.Err().message;
  }
  // The single connection also covers the set-up's SyncSchema, which ran on the same engine.
  EXPECT_EQ(scratch_.Connections().size(), 1u);
}

}  // namespace
}  // namespace orm
