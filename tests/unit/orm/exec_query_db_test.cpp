/*
 * Sends statements with bound values through a DatabaseEngine to a real server and checks what
 * comes back: stored texts, printed forms of numbers and nulls, counts of changed rows, and error
 * codes. Each test gets its own scratch database with one items table, made as root before the
 * engine is opened on it. The server's log and connection list, read through the scratch database,
 * show what the client really sent and how many connections it used.
 */
#include <gtest/gtest.h>
#include <mysqld_error.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "orm/database_engine.h"
#include "unit/orm/scratch_database.h"

namespace orm {
namespace {

using test_db::LogEntry;
using test_db::RunAsRoot;
using test_db::ScratchDatabase;

class ExecQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunAsRoot("CREATE TABLE `" + scratch_.Name() +
              "`.`items` (`id` BIGINT AUTO_INCREMENT PRIMARY KEY, `label` TEXT NOT NULL, "
              "`amount` DOUBLE, `note` TEXT)");
    engine_ = ScratchDatabase::Open(scratch_.Source());
  }

  // Declared before the engine so that it is destroyed after it: members go in reverse order, and
  // the engine has closed its connections by the time the database goes away.
  ScratchDatabase scratch_;
  std::unique_ptr<DatabaseEngine> engine_;
};

TEST_F(ExecQueryTest, TextsRoundTripUnchanged) {
  const std::string tests[] = {
      "plain",
      "",
      "it's",
      "back\\slash",
      "\\'; DROP TABLE items; -- ",
      "\"double\" and `back` quotes",
      "?",
      std::string("nul\0byte", 8),
      "Grüße, 日本",
      "four bytes: \xF0\x9F\x8E\x89 \xF0\xA0\x80\x80",
      std::string(5000, 'x'),
  };
  // Each round inserts one text, finds it again by equality and empties the table, so exactly one
  // row is expected whatever the earlier texts were. The text with a NUL is built with its length,
  // 3 + 1 + 4 = 8, because a plain literal would end at the NUL.
  for (const std::string& label : tests) {
    const base::Result<std::uint64_t> inserted =
        engine_->Exec("INSERT INTO items (label) VALUES (?)", label);
    ASSERT_TRUE(inserted) << "Exec(INSERT, \"" << label << "\"): " << inserted.Err().message;
    EXPECT_EQ(*inserted, 1u);
    const base::Result<Rows> found =
        engine_->Query("SELECT label FROM items WHERE label = ?", label);
    ASSERT_TRUE(found) << found.Err().message;
    const Rows want{{"label"}, {{label}}};
    EXPECT_EQ(*found, want) << "Query(SELECT, \"" << label << "\") found " << found->rows.size()
                            << " rows";
    ASSERT_TRUE(engine_->Exec("DELETE FROM items"));
  }
  // Values travel apart from the statement: only the statements' own texts were prepared.
  std::set<std::string> prepared;
  // A set is enough here, since the question is which texts were prepared and not how often.
  // Eleven labels went through the loop, yet just three statement texts may appear; a label pasted
  // into a statement would show up as a fourth.
  for (const LogEntry& entry : scratch_.Log()) {
    if (entry.command == "Prepare") prepared.insert(entry.argument);
  }
  const std::set<std::string> want = {"INSERT INTO items (label) VALUES (?)",
                                      "SELECT label FROM items WHERE label = ?",
                                      "DELETE FROM items"};
  EXPECT_EQ(prepared, want);
  // The items table must still be the one table present, which shows that the label holding DROP
  // TABLE was stored as data and did not run.
  base::Result<Rows> tables = engine_->Query("SHOW TABLES");
  ASSERT_TRUE(tables) << tables.Err().message;
  EXPECT_EQ(tables->rows.size(), 1u);
}

TEST_F(ExecQueryTest, ValueKinds) {
  const base::Result<std::uint64_t> inserted =
      engine_->Exec("INSERT INTO items (label, amount, note) VALUES (?, ?, ?), (?, ?, ?)", "a", 2.5,
                    nullptr, "b", -3, std::optional<std::string>("note"));
  ASSERT_TRUE(inserted) << inserted.Err().message;
  EXPECT_EQ(*inserted, 2u);

  // Results arrive as text whatever the column type, and NULL arrives as nullopt. The double 2.5
  // and the integer -3 both went into the DOUBLE column and come back in their shortest form,
  // "2.5" and "-3".
  const base::Result<Rows> rows =
      engine_->Query("SELECT id, label, amount, note FROM items WHERE id > ? ORDER BY id", 0);
  ASSERT_TRUE(rows) << rows.Err().message;
  const Rows want{{"id", "label", "amount", "note"},
                  {{"1", "a", "2.5", std::nullopt}, {"2", "b", "-3", "note"}}};
  EXPECT_EQ(*rows, want);

  // Covers values that no column of the table holds. The least 64-bit integer is written as a
  // subtraction because 9223372036854775808 alone does not fit a signed integer. The exact decimal
  // keeps its trailing zero, so "1.50" is wanted and not "1.5".
  const base::Result<Rows> computed = engine_->Query(
      "SELECT ? AS big, ? AS tiny, -9223372036854775807 - 1 AS least, "
      "CAST('2024-02-29 12:34:56' AS DATETIME) AS moment, 1.50 AS exact",
      1e300, 0.1);
  ASSERT_TRUE(computed) << computed.Err().message;
  const Rows want_computed{
      {"big", "tiny", "least", "moment", "exact"},
      {{"1e300", "0.1", "-9223372036854775808", "2024-02-29 12:34:56", "1.50"}}};
  EXPECT_EQ(*computed, want_computed);
}

TEST_F(ExecQueryTest, ReportsChangedRows) {
  ASSERT_TRUE(engine_->Exec("INSERT INTO items (label) VALUES ('x'), ('x'), ('y')"));
  const struct {
    std::string label;
    std::uint64_t want;
  } tests[] = {{"x", 2}, {"x", 0}, {"none", 0}};
  // The rows build on each other. The first update sets amount on both x rows and reports 2; the
  // second matches the same two rows but alters nothing, so it reports 0. The count is therefore
  // of changed rows, not matched ones.
  for (const auto& test : tests) {
    const base::Result<std::uint64_t> changed =
        engine_->Exec("UPDATE items SET amount = 1 WHERE label = ?", test.label);
    ASSERT_TRUE(changed) << changed.Err().message;
    EXPECT_EQ(*changed, test.want) << "UPDATE where label = " << test.label;
  }
}

TEST_F(ExecQueryTest, Errors) {
  const struct {
    std::string sql;
    std::vector<Value> params;
    int want_code;
  } tests[] = {
      {"SELECT nosuch FROM items", {}, ER_BAD_FIELD_ERROR},
      {"SELEKT 1", {}, ER_PARSE_ERROR},
      {"INSERT INTO items (label) VALUES (?)", {nullptr}, ER_BAD_NULL_ERROR},
      {"SELECT ?", {}, 0},
      {"SELECT 1", {1}, 0},
  };
  // Code 0 marks the two rows whose number of values differs from the number of placeholders;
  // these errors carry no server code. The other rows carry the code the server itself gave.
  for (const auto& test : tests) {
    const base::Result<Rows> got = engine_->Query(test.sql, test.params);
    ASSERT_FALSE(got) << "Query(\"" << test.sql << "\") succeeded; want an error";
    EXPECT_EQ(got.Err().code, test.want_code) << test.sql << ": " << got.Err().message;
  }
  // A failed statement leaves its connection usable.
  EXPECT_TRUE(engine_->Query("SELECT 1"));
  // One connection served the five failing queries and the final one, so none of the failures made
  // the pool replace it.
  EXPECT_EQ(scratch_.Connections().size(), 1u);
}

}  // namespace
}  // namespace orm
