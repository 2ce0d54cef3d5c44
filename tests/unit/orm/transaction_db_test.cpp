#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "orm/database_engine.h"
#include "orm/network_failure.h"
#include "unit/orm/scratch_database.h"

namespace orm {
namespace {

using test_db::KillAndWait;
using test_db::LogEntry;
using test_db::RunAsRoot;
using test_db::ScratchDatabase;

// The raw SQL in the tests relies on the names derived from this record: table `note` with columns
// `id` and `text`.
struct Note {
  std::int64_t Id = 0;
  std::string Text;

  static constexpr std::string_view kRecordName = "Note";
  static constexpr auto kFields = std::tuple{
      orm::Field{"Id", &Note::Id},
      orm::Field{"Text", &Note::Text, "text not null"},
  };
};

class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = ScratchDatabase::Open(scratch_.Source());
    const base::Result<void> synced = engine_->SyncSchema<Note>();
    ASSERT_TRUE(synced) << synced.Err().message;
    // Has to come after SyncSchema, or the set-up's own START TRANSACTION and COMMIT would be
    // counted among those of the test.
    log_before_ = scratch_.Log().size();
  }

  // Texts are the texts of the table's rows as another connection sees them, in id order.
  std::vector<std::string> Texts() const {
    // The table name carries its database because the query goes through the root engine, not
    // engine_. A connection other than the transaction's is needed here, since a transaction sees
    // its own uncommitted rows.
    base::Result<Rows> rows = test_db::RootEngine().Query("SELECT `text` FROM `" + scratch_.Name() +
                                                          "`.`note` ORDER BY `id`");
    // A failed query turns into a single text, so the caller's comparison fails and prints the
    // reason.
    if (!rows) return {"error: " + rows.Err().message};
    std::vector<std::string> texts;
    for (const auto& row : rows->rows) texts.push_back(row.at(0).value_or("NULL"));
    return texts;
  }

  // Declared before engine_ so that it is destroyed after it: the engine goes away while its
  // scratch database still exists.
  ScratchDatabase scratch_;
  std::unique_ptr<DatabaseEngine> engine_;
  // The length of the log after the set-up, whose table creation is a transaction too.
  std::size_t log_before_ = 0;
};

TEST_F(TransactionTest, ChangesAreSeenOnlyWhenCommitted) {
  const struct {
    std::string name;
    // End ends the transaction, or leaves it to go out of scope.
    std::function<base::Result<void>(Transaction&)> end;
    std::vector<std::string> want;
  } tests[] = {
      {"Commit", [](Transaction& tx) { return tx.Commit(); }, {"one", "two"}},
      {"Rollback", [](Transaction& tx) { return tx.Rollback(); }, {}},
      {"out of scope", [](Transaction&) { return base::Result<void>(); }, {}},
  };
  for (const auto& test : tests) {
    {
      // The enclosing block is what ends the third case: tx is destroyed at its closing brace,
      // before the rows are read again below.
      auto tx = engine_->Begin();
      Note one{0, "one"};
      const base::Result<std::int64_t> id = tx.Insert(one);
      ASSERT_TRUE(id) << test.name << ": Insert: " << id.Err().message;
      ASSERT_TRUE(tx.Exec("INSERT INTO `note` (`text`) VALUES (?)", "two"));
      // Inside the transaction its rows are there; outside they are not yet.
      const base::Result<std::uint64_t> inside = tx.Count<Note>("");
      ASSERT_TRUE(inside) << inside.Err().message;
      // Count runs through tx and so sees both the record insert and the raw one.
      EXPECT_EQ(*inside, 2u) << test.name;
      EXPECT_EQ(Texts(), std::vector<std::string>{}) << test.name << ": seen before the end";
      const base::Result<void> ended = test.end(tx);
      ASSERT_TRUE(ended) << test.name << ": " << ended.Err().message;
    }
    EXPECT_EQ(Texts(), test.want) << test.name;
    // Only the Commit case leaves rows behind. Without this the next case would find them in its
    // count.
    RunAsRoot("DELETE FROM `" + scratch_.Name() + "`.`note`");
  }
  const std::vector<LogEntry> log = scratch_.Log();
  std::vector<std::string> ends;
  // Keeps only the statements that start or end a transaction, in the order the server got them.
  for (std::size_t i = log_before_; i < log.size(); ++i) {
    const LogEntry& entry = log[i];
    if (entry.argument == "START TRANSACTION" || entry.argument == "COMMIT" ||
        entry.argument == "ROLLBACK") {
      ends.push_back(entry.argument);
    }
  }
  // One pair for each case. The last ROLLBACK has no call in the test: the destructor of an
  // unended transaction sends it.
  const std::vector<std::string> want_ends = {"START TRANSACTION", "COMMIT",
                                              "START TRANSACTION", "ROLLBACK",
                                              "START TRANSACTION", "ROLLBACK"};
  EXPECT_EQ(ends, want_ends);
}

// After Commit the object stays usable but refuses every further step with the same error, a
// second Commit included. The empty table shows that the late INSERT never took effect on another
// connection either.
TEST_F(TransactionTest, EndedTransactionRunsNothing) {
  auto tx = engine_->Begin();
  ASSERT_TRUE(tx.Commit());
  const base::Result<std::uint64_t> exec = tx.Exec("INSERT INTO `note` (`text`) VALUES ('late')");
  ASSERT_FALSE(exec) << "a statement ran after Commit";
  EXPECT_EQ(exec.Err().message, "orm: the transaction has ended");
  const base::Result<void> again = tx.Commit();
  ASSERT_FALSE(again) << "a second Commit succeeded";
  EXPECT_EQ(again.Err().message, "orm: the transaction has ended");
  EXPECT_EQ(Texts(), std::vector<std::string>{});
}

TEST_F(TransactionTest, HoldsOneConnectionAndGivesItBack) {
  {
    auto tx = engine_->Begin();
    // CONNECTION_ID() is the server's number for the session that runs the query. Asking before
    // and after the insert shows whether the transaction stayed on one session.
    const base::Result<Rows> first = tx.Query("SELECT CONNECTION_ID()");
    Note note{0, "n"};
    ASSERT_TRUE(tx.Insert(note));
    const base::Result<Rows> second = tx.Query("SELECT CONNECTION_ID()");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second) << "the transaction's statements ran on two connections";
    // While the transaction holds its connection, the engine's own statements take another.
    const base::Result<Rows> outside = engine_->Query("SELECT CONNECTION_ID()");
    ASSERT_TRUE(outside) << outside.Err().message;
    EXPECT_NE(*outside, *first);
    ASSERT_TRUE(tx.Commit());
  }
  // Both went back to the pool and are reused; nothing more was opened.
  ASSERT_TRUE(engine_->Begin().Commit());
  // Two is the transaction's connection plus the one that served the outside query. The short
  // Begin and Commit just above must not add a third.
  EXPECT_EQ(scratch_.Connections().size(), 2u);
}

TEST_F(TransactionTest, BrokenConnectionFailsTheRestAndCommitsNothing) {
  auto tx = engine_->Begin();
  Note before{0, "before the break"};
  ASSERT_TRUE(tx.Insert(before));
  // The id is asked through tx so that the session killed is the one holding the uncommitted row.
  const base::Result<Rows> id = tx.Query("SELECT CONNECTION_ID()");
  ASSERT_TRUE(id) << id.Err().message;
  KillAndWait(id->rows.at(0).at(0).value());

  Note after{0, "after the break"};
  const base::Result<std::int64_t> inserted = tx.Insert(after);
  ASSERT_FALSE(inserted) << "Insert on a killed connection succeeded";
  EXPECT_TRUE(IsNetworkFailure(inserted.Err().code))
      << inserted.Err().code << " " << inserted.Err().message;
  const base::Result<void> committed = tx.Commit();
  ASSERT_FALSE(committed) << "Commit on a killed connection succeeded";
  // The first failure sticks: Commit hands back the insert's error instead of one of its own, so a
  // caller who checks only Commit still learns the cause.
  EXPECT_EQ(committed.Err(), inserted.Err()) << "Commit reported another error";
  // The row inserted before the break is gone too, because the server rolls back an open
  // transaction when its session ends.
  EXPECT_EQ(Texts(), std::vector<std::string>{});

  // The engine goes on with a new connection.
  Note later{0, "later"};
  ASSERT_TRUE(engine_->Insert(later));
  EXPECT_EQ(Texts(), std::vector<std::string>{"later"});
}

// Begin returns a transaction even when no connection can be had. The failure shows up in the
// first operation and again, unchanged, in Commit. The socket path does not exist, so no server is
// involved.
TEST(TransactionStartTest, UnreachableDatabaseFailsEveryOperation) {
  const std::unique_ptr<DatabaseEngine> engine =
      ScratchDatabase::Open("nobody:nothing@unix(/nonexistent/mysql.sock)/none");
  auto tx = engine->Begin();
  const base::Result<std::uint64_t> exec = tx.Exec("SELECT 1");
  ASSERT_FALSE(exec) << "a statement ran without a connection";
  EXPECT_TRUE(IsNetworkFailure(exec.Err().code)) << exec.Err().code << " " << exec.Err().message;
  const base::Result<void> committed = tx.Commit();
  ASSERT_FALSE(committed);
  EXPECT_EQ(committed.Err(), exec.Err());
}

}  // namespace
}  // namespace orm
