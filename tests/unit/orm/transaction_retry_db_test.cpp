// DatabaseEngine::InTransaction against the real server: a deadlock is run again and commits
// once, a lock wait that outlasts the retries gives up with one line, and a COMMIT whose outcome
// is unknown is never sent again.
#include <errmsg.h>
#include <gtest/gtest.h>
#include <mysqld_error.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <latch>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/socket_wait.h"
#include "orm/database_engine.h"
#include "orm/socket_waiter.h"
#include "support/log_lines.h"
#include "unit/orm/scratch_database.h"

namespace orm {
namespace {

using test_db::KillAndWait;
using test_db::RootEngine;
using test_db::RunAsRoot;
using test_db::ScratchDatabase;
using testing_support::LinesContaining;

// The waits made on event descriptors, which only a backoff makes here: their limits, in ms.
std::vector<int> event_waits;

int RecordEventWaits(int fd, int events, int timeout_ms) {
  std::error_code error;
  const std::filesystem::path target =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  if (!error && target.string() == "anon_inode:[eventfd]") event_waits.push_back(timeout_ms);
  return base::PollSocket(fd, events, timeout_ms);
}

base::Result<void> Done(const base::Result<std::uint64_t>& exec) {
  if (!exec) return exec.Err();
  return {};
}

// A scratch database with a table `counter` of two rows, 1 and 2, both at n = 0.
class TransactionRetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunAsRoot("CREATE TABLE `" + scratch_.Name() +
              "`.`counter` (`id` INT PRIMARY KEY, `n` INT NOT NULL) ENGINE=InnoDB");
    RunAsRoot("INSERT INTO `" + scratch_.Name() + "`.`counter` VALUES (1, 0), (2, 0)");
  }

  // Counts are the rows' n as another connection sees them, "n1 n2".
  std::string Counts() const {
    auto rows = RootEngine().Query("SELECT GROUP_CONCAT(`n` ORDER BY `id` SEPARATOR ' ') FROM `" +
                                   scratch_.Name() + "`.`counter`");
    if (!rows) return "error: " + rows.Err().message;
    return rows->rows.at(0).at(0).value_or("NULL");
  }

  ScratchDatabase scratch_;
};

TEST_F(TransactionRetryTest, DeadlockRunsTheVictimAgainAndEachCommitsOnce) {
  // Two transactions on two connections take the two rows in opposite orders; once each holds
  // its first row, the second lock of one of them closes the cycle and the server rolls that
  // one back with ER_LOCK_DEADLOCK.
  std::latch both_hold_first(2);
  std::atomic<int> attempts{0};
  auto run = [&](int first, int second) {
    std::unique_ptr<DatabaseEngine> engine = ScratchDatabase::Open(scratch_.Source());
    int mine = 0;
    return engine->InTransaction([&](Transaction& tx) -> base::Result<void> {
      ++attempts;
      const bool first_attempt = ++mine == 1;
      const char* update = "UPDATE `counter` SET `n` = `n` + 1 WHERE `id` = ?";
      if (auto done = Done(tx.Exec(update, first)); !done) return done;
      if (first_attempt) both_hold_first.arrive_and_wait();
      return Done(tx.Exec(update, second));
    });
  };
  testing::internal::CaptureStderr();
  base::Result<void> one = base::Error{"not run"};
  base::Result<void> two = base::Error{"not run"};
  std::thread a([&] { one = run(1, 2); });
  std::thread b([&] { two = run(2, 1); });
  a.join();
  b.join();
  const std::string logged = testing::internal::GetCapturedStderr();

  ASSERT_TRUE(one) << one.Err().message;
  ASSERT_TRUE(two) << two.Err().message;
  EXPECT_EQ(attempts.load(), 3) << "one of the two should have run twice";
  EXPECT_EQ(Counts(), "2 2") << "each transaction's work should be committed exactly once";
  const std::vector<std::string> lines = LinesContaining(logged, "orm: transaction");
  ASSERT_EQ(lines.size(), 1u) << logged;
  EXPECT_NE(lines[0].find("committed after 1 retry; the last retried error " +
                          std::to_string(ER_LOCK_DEADLOCK) + ": Deadlock found"),
            std::string::npos)
      << lines[0];
}

TEST_F(TransactionRetryTest, LockWaitTimeoutGivesUpAfterTheRetriesWithOneLine) {
  // Another transaction holds row 1 for the whole test.
  Transaction holder = RootEngine().Begin();
  ASSERT_TRUE(holder.Exec("UPDATE `" + scratch_.Name() + "`.`counter` SET `n` = 7 WHERE `id` = 1"));

  std::unique_ptr<DatabaseEngine> engine = ScratchDatabase::Open(scratch_.Source());
  int attempts = 0;
  testing::internal::CaptureStderr();
  // Every wait of the engine goes through the socket waiter; the backoffs too, so that inside
  // a connection's fiber they leave the thread to others.
  SetSocketWaiter(&RecordEventWaits);
  const base::Result<void> result = engine->InTransaction([&](Transaction& tx) {
    ++attempts;
    if (auto set = Done(tx.Exec("SET SESSION innodb_lock_wait_timeout = 1")); !set) return set;
    return Done(tx.Exec("UPDATE `counter` SET `n` = `n` + 1 WHERE `id` = 1"));
  });
  SetSocketWaiter(nullptr);
  const std::string logged = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(holder.Rollback());

  ASSERT_FALSE(result) << "the update went through a held lock";
  EXPECT_EQ(result.Err().code, ER_LOCK_WAIT_TIMEOUT) << result.Err().message;
  EXPECT_EQ(attempts, 1 + TransactionRetry::kMaxRetries);
  // 10 to 20 ms before the first retry, doubling before each next one.
  ASSERT_EQ(event_waits.size(), 3u);
  for (std::size_t retry = 0; retry < event_waits.size(); ++retry) {
    EXPECT_GE(event_waits[retry], 10 << retry) << "backoff before retry " << retry + 1;
    EXPECT_LE(event_waits[retry], 20 << retry) << "backoff before retry " << retry + 1;
  }
  EXPECT_EQ(Counts(), "0 0");
  const std::vector<std::string> lines = LinesContaining(logged, "orm: transaction");
  ASSERT_EQ(lines.size(), 1u) << logged;
  EXPECT_NE(lines[0].find("orm: transaction failed after 3 retries: error " +
                          std::to_string(ER_LOCK_WAIT_TIMEOUT) + ": Lock wait timeout exceeded"),
            std::string::npos)
      << lines[0];
}

TEST_F(TransactionRetryTest, FailuresThatAreNotSafeToRepeatEndTheCallAtOnce) {
  const struct {
    std::string name;
    // Finish is the end of the work after its update, with the connection's id.
    std::function<base::Result<void>(const std::string& connection_id)> finish;
    // The error numbers the call may end with.
    std::set<int> codes;
  } tests[] = {
      // The server ends the session once the work is done, so the COMMIT that follows goes out
      // on a connection that is gone: to the client its outcome is unknown.
      {"connection lost at COMMIT",
       [](const std::string& id) -> base::Result<void> {
         KillAndWait(id);
         return {};
       },
       {CR_SERVER_LOST, CR_SERVER_GONE_ERROR, ER_CONNECTION_KILLED}},
      {"the work's own failure",
       [](const std::string&) -> base::Result<void> { return base::Error{"no, thanks"}; },
       {0}},
  };
  for (const auto& test : tests) {
    std::unique_ptr<DatabaseEngine> engine = ScratchDatabase::Open(scratch_.Source());
    int attempts = 0;
    testing::internal::CaptureStderr();
    const base::Result<void> result = engine->InTransaction([&](Transaction& tx) {
      ++attempts;
      auto id = tx.Query("SELECT CONNECTION_ID()");
      if (!id) return base::Result<void>(id.Err());
      if (auto done = Done(tx.Exec("UPDATE `counter` SET `n` = `n` + 1 WHERE `id` = 1")); !done) {
        return done;
      }
      return test.finish(id->rows.at(0).at(0).value());
    });
    const std::string logged = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(result) << test.name << ": the transaction reported success";
    EXPECT_EQ(attempts, 1) << test.name << ": " << result.Err().message;
    EXPECT_TRUE(test.codes.contains(result.Err().code))
        << test.name << ": ended with " << result.Err().code << " " << result.Err().message;
    EXPECT_EQ(Counts(), "0 0") << test.name;
    EXPECT_EQ(LinesContaining(logged, "orm: transaction"), std::vector<std::string>{}) << test.name;
  }
}

}  // namespace
}  // namespace orm
