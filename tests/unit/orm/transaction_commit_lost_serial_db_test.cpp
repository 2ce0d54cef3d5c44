// A COMMIT that reached the server and lost its connection before the answer has an unknown
// outcome, and DatabaseEngine::InTransaction must not run the transaction again. A global read
// lock holds the COMMIT in the server while an administrator kills its connection; the lock
// stops every commit on the shared server for that moment, hence a serial test.
#include <errmsg.h>
#include <gtest/gtest.h>
#include <mysqld_error.h>

#include <chrono>
#include <string>
#include <thread>

#include "orm/database_engine.h"
#include "support/log_lines.h"
#include "unit/orm/scratch_database.h"

namespace orm {
namespace {

using test_db::KillAndWait;
using test_db::RootEngine;
using test_db::RunAsRoot;
using test_db::ScratchDatabase;

// WaitUntilCommitting waits until the connection is in the server's COMMIT.
bool WaitUntilCommitting(const std::string& connection_id) {
  for (int i = 0; i < 1000; ++i) {
    auto info = RootEngine().Query(
        "SELECT 1 FROM INFORMATION_SCHEMA.PROCESSLIST WHERE ID = ? AND INFO = 'COMMIT'",
        std::stoll(connection_id));
    if (info && !info->rows.empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(TransactionCommitLost, ConnectionLostDuringCommitIsNotRunAgain) {
  ScratchDatabase scratch;
  const std::string table = "`" + scratch.Name() + "`.`counter`";
  RunAsRoot("CREATE TABLE " + table + " (`id` INT PRIMARY KEY, `n` INT NOT NULL) ENGINE=InnoDB");
  RunAsRoot("INSERT INTO " + table + " VALUES (1, 0)");
  std::unique_ptr<DatabaseEngine> engine = ScratchDatabase::Open(scratch.Source());

  // The administrator's session that takes the global read lock, held on a connection of its
  // own.
  Transaction locker = RootEngine().Begin();
  std::string connection_id;
  std::thread killer;
  int attempts = 0;
  testing::internal::CaptureStderr();
  const base::Result<void> result = engine->InTransaction([&](Transaction& tx) {
    ++attempts;
    auto id = tx.Query("SELECT CONNECTION_ID()");
    if (!id) return base::Result<void>(id.Err());
    connection_id = id->rows.at(0).at(0).value();
    if (auto done = tx.Exec("UPDATE `counter` SET `n` = `n` + 1 WHERE `id` = 1"); !done) {
      return base::Result<void>(done.Err());
    }
    if (attempts > 1) return base::Result<void>();
    // From now on this transaction's COMMIT waits in the server for the lock, until the
    // administrator kills its connection.
    if (auto locked = locker.Exec("FLUSH TABLES WITH READ LOCK"); !locked) {
      return base::Result<void>(locked.Err());
    }
    killer = std::thread([&] {
      EXPECT_TRUE(WaitUntilCommitting(connection_id)) << "the COMMIT never reached the server";
      KillAndWait(connection_id);
      EXPECT_TRUE(locker.Exec("UNLOCK TABLES"));
    });
    return base::Result<void>();
  });
  if (killer.joinable()) killer.join();
  const std::string logged = testing::internal::GetCapturedStderr();

  ASSERT_FALSE(result) << "the COMMIT of a killed connection succeeded";
  EXPECT_TRUE(result.Err().code == CR_SERVER_LOST || result.Err().code == ER_CONNECTION_KILLED)
      << result.Err().code << " " << result.Err().message;
  EXPECT_EQ(attempts, 1) << "a transaction whose COMMIT was out ran again";
  auto rows = RootEngine().Query("SELECT `n` FROM " + table);
  ASSERT_TRUE(rows) << rows.Err().message;
  EXPECT_EQ(rows->rows.at(0).at(0), "0");
  EXPECT_EQ(testing_support::LinesContaining(logged, "orm: transaction"),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace orm
