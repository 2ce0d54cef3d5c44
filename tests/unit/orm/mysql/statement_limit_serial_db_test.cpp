// The server's limit of prepared statements is global, so this test runs alone (its name ends
// in _serial_db_test): it lowers the limit while it runs.
#include <gtest/gtest.h>
#include <mysqld_error.h>

#include <memory>
#include <string>

#include "orm/mysql/connection.h"
#include "unit/orm/scratch_database.h"

namespace orm {
namespace {

using test_db::ScratchDatabase;

// Admin runs the administrator's statements as plain queries, which hold no prepared statement
// of the server's.
class Admin {
 public:
  Admin() {
    base::Result<DataSource> source =
        ParseDataSource(test_db::FirstLine(test_db::TestDbDir() + "/dsn-root"));
    if (!source) throw std::runtime_error(source.Err().message);
    base::Result<std::unique_ptr<Connection>> opened = Connection::Open(*source);
    if (!opened) throw std::runtime_error(opened.Err().message);
    connection_ = std::move(opened).Value();
  }

  std::int64_t Number(const std::string& query) {
    const base::Result<StatementResult> got = connection_->RunPlain(query);
    if (!got || got->rows.rows.empty()) throw std::runtime_error("no answer to " + query);
    return std::stoll(got->rows.rows.front().back().value());
  }
  void Run(const std::string& sql) {
    if (!connection_->RunPlain(sql)) throw std::runtime_error("refused: " + sql);
  }

 private:
  std::unique_ptr<Connection> connection_;
};

// LimitGuard puts the server's limit back however the test ends.
class LimitGuard {
 public:
  explicit LimitGuard(Admin& admin)
      : admin_(admin), saved_(admin.Number("SELECT @@global.max_prepared_stmt_count")) {}
  ~LimitGuard() { admin_.Run("SET GLOBAL max_prepared_stmt_count = " + std::to_string(saved_)); }

 private:
  Admin& admin_;
  std::int64_t saved_;
};

TEST(StatementLimitTest, ConnectionsStopKeepingStatementsWhenTheServerRunsOutOfThem) {
  ScratchDatabase scratch;
  base::Result<DataSource> source = ParseDataSource(scratch.Source());
  ASSERT_TRUE(source);
  base::Result<std::unique_ptr<Connection>> first = Connection::Open(*source);
  base::Result<std::unique_ptr<Connection>> second = Connection::Open(*source);
  ASSERT_TRUE(first && second);
  const auto run = [](Connection& connection, const std::string& sql) {
    const Value params[] = {Value(std::int64_t{1})};
    return connection.RunPrepared(sql, params);
  };

  Admin admin;
  LimitGuard guard(admin);
  const std::int64_t in_use = admin.Number("SHOW GLOBAL STATUS LIKE 'Prepared_stmt_count'");
  admin.Run("SET GLOBAL max_prepared_stmt_count = " + std::to_string(in_use + 1));
  // The first connection keeps its statement, which takes the server's last one.
  ASSERT_TRUE(run(**first, "SELECT ? + 1"));

  testing::internal::CaptureStderr();
  const base::Result<StatementResult> refused = run(**second, "SELECT ? + 2");
  const std::string logged = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.Err().code, ER_MAX_PREPARED_STMT_COUNT_REACHED);
  EXPECT_FALSE((*second)->Broken());
  EXPECT_NE(logged.find("orm: prepared statements are no longer kept between runs"),
            std::string::npos)
      << logged;

  // From now on every connection closes what it kept and each statement after its run, so
  // both go on within the one statement the server allows.
  for (int i = 0; i < 3; ++i) {
    for (Connection* connection : {first->get(), second->get()}) {
      const base::Result<StatementResult> got = run(*connection, "SELECT ? + 3");
      ASSERT_TRUE(got) << got.Err().message;
      EXPECT_EQ(got->rows.rows.at(0).at(0), "4");
      // A statement's close has no answer; a round trip makes sure the server has freed the
      // statement before the other connection prepares one.
      ASSERT_TRUE(connection->RunPlain("DO 0"));
    }
  }
  EXPECT_EQ(admin.Number("SHOW GLOBAL STATUS LIKE 'Prepared_stmt_count'"), in_use);
}

}  // namespace
}  // namespace orm
