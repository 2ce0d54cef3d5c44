#include "orm/mysql/open_engine.h"

#include <gtest/gtest.h>

#include <string>

namespace orm {
namespace {

// Three outcomes are told apart: "mysqlc" opens, some names are recognised but have no driver
// behind them, and others are not recognised at all. Names match exactly, so another case or a
// trailing blank is enough to land in the last group.
TEST(OpenEngineTest, DriverNames) {
  const struct {
    std::string driver;
    std::string want;  // the error text; empty when the engine opens
  } tests[] = {
      {"mysqlc", ""},
      {"mysql", "sql: unknown driver \"mysql\" (forgotten import?)"},
      {"mssql", "sql: unknown driver \"mssql\" (forgotten import?)"},
      {"odbc", "sql: unknown driver \"odbc\" (forgotten import?)"},
      {"postgres", "sql: unknown driver \"postgres\" (forgotten import?)"},
      {"sqlite3", "sql: unknown driver \"sqlite3\" (forgotten import?)"},
      {"oci8", "sql: unknown driver \"oci8\" (forgotten import?)"},
      {"oracle", "sql: unknown driver \"oracle\" (forgotten import?)"},
      {"", "Unsupported driver name: "},
      {"MySQLC", "Unsupported driver name: MySQLC"},
      {"Postgres", "Unsupported driver name: Postgres"},
      {"mysqlc ", "Unsupported driver name: mysqlc "},
  };
  for (const auto& test : tests) {
    const base::Result<std::unique_ptr<DatabaseEngine>> got =
        OpenEngine(test.driver, "db/user/pass");
    const std::string error = got ? "" : got.Err().message;
    EXPECT_EQ(error, test.want) << "OpenEngine(\"" << test.driver << "\", \"db/user/pass\") = \""
                                << error << "\"; want \"" << test.want << "\"";
  }
}

// "db/user" is an invalid source in three of these cases, but its error appears only with
// "mysqlc"; the other drivers are refused before the source matters.
TEST(OpenEngineTest, ChecksDriverBeforeSource) {
  const struct {
    std::string driver;
    std::string source;
    std::string want;
  } tests[] = {
      {"mysqlc", "db/user", "Wrong database part of URI"},
      {"mysqlc", "", "Wrong database part of URI"},
      {"mysqlc", "tcp:h:1,timeout=5*db/user/pass", "time: missing unit in duration 5"},
      {"postgres", "db/user", "sql: unknown driver \"postgres\" (forgotten import?)"},
      {"nosuch", "db/user", "Unsupported driver name: nosuch"},
  };
  for (const auto& test : tests) {
    const base::Result<std::unique_ptr<DatabaseEngine>> got = OpenEngine(test.driver, test.source);
    const std::string error = got ? "" : got.Err().message;
    EXPECT_EQ(error, test.want) << "OpenEngine(\"" << test.driver << "\", \"" << test.source
                                << "\") = \"" << error << "\"; want \"" << test.want << "\"";
  }
}

TEST(OpenEngineTest, KeepsItsTextsWithoutConnecting) {
  // Nothing listens on port 1; opening must not try.
  const std::string source = "tcp:127.0.0.1:1*shop/clerk/secret";
  const base::Result<std::unique_ptr<DatabaseEngine>> got = OpenEngine("mysqlc", source);
  ASSERT_TRUE(got) << got.Err().message;
  // The first star unwraps the result and the second the unique_ptr. The engine belongs to got, so
  // this reference is valid only as long as got is.
  const DatabaseEngine& engine = **got;
  EXPECT_EQ(engine.DriverName(), "mysqlc");
  EXPECT_EQ(engine.SourceText(), source);
  EXPECT_EQ(engine.Source().address, "127.0.0.1:1");
  EXPECT_EQ(engine.Source().database, "shop");
}

}  // namespace
}  // namespace orm
