/*
 * Checks how a database error is sorted into one of two exceptions: ServiceUnavailable, whose text
 * also names the server's nodes, or a plain runtime_error with the message and error number. The
 * errors are built by hand, and the engine is there to supply the node addresses, so the tests
 * turn on the error and the source string. Thrown flattens the exception into one string, which
 * the tables compare whole.
 */
#include "web/database/database_failure.h"

#include <errmsg.h>
#include <gtest/gtest.h>
#include <mysqld_error.h>

#include <stdexcept>
#include <string>

#include "orm/mysql/open_engine.h"
#include "web/steps/recovery/service_unavailable.h"

namespace web {
namespace {

// Throws when the source string is refused, so a mistyped one ends the test with the opener's
// message. The result is moved from because a unique_ptr cannot be copied out of it.
std::unique_ptr<orm::DatabaseEngine> Engine(const std::string& source) {
  auto opened = orm::OpenEngine(orm::kMysqlDriverName, source);
  if (!opened) throw std::runtime_error(opened.Err().message);
  return std::move(opened).Value();
}

// Thrown is what ThrowDatabaseFailure throws for the error: "503: message" for
// ServiceUnavailable, "500: message" for a fault.
std::string Thrown(const base::Error& error, const orm::DatabaseEngine& engine) {
  // Handlers are tried in order, so ServiceUnavailable stands before the more general
  // std::runtime_error. The prefix is added here, which lets one string comparison check both the
  // type and the text.
  try {
    ThrowDatabaseFailure(error, engine);
  } catch (const ServiceUnavailable& unavailable) {
    return std::string("503: ") + unavailable.what();
  } catch (const std::runtime_error& fault) {
    return std::string("500: ") + fault.what();
  }
  // Reached if ThrowDatabaseFailure returns; no row wants this text, so a return shows up as a
  // mismatch.
  return "nothing thrown";
}

TEST(ThrowDatabaseFailure, OnlyADatabaseThatCannotServeIsUnavailable) {
  const auto engine = Engine("tcp:10.0.0.1:3306*site/site/secret");
  // The error number alone does not decide the outcome: code 0 is unavailable for "no connection
  // free within 10s" but a fault for "the transaction has ended". The numbers in the wanted texts
  // are those behind the constants, such as 2002 for CR_CONNECTION_ERROR.
  const struct {
    base::Error error;
    std::string want;
  } tests[] = {
      {{"Can't connect to server on '10.0.0.1' (111)", CR_CONNECTION_ERROR},
       "503: database unavailable: Can't connect to server on '10.0.0.1' (111) (error 2002, node "
       "10.0.0.1:3306)"},
      {{"Lost connection to server during query", CR_SERVER_LOST},
       "503: database unavailable: Lost connection to server during query (error 2013, node "
       "10.0.0.1:3306)"},
      {{"WSREP has not yet prepared node for application use", ER_UNKNOWN_COM_ERROR},
       "503: database unavailable: WSREP has not yet prepared node for application use (error "
       "1047, node 10.0.0.1:3306)"},
      {{"orm: the server at 10.0.0.1:3306 sent nothing for 5s", ER_NET_READ_INTERRUPTED},
       "503: database unavailable: orm: the server at 10.0.0.1:3306 sent nothing for 5s (error "
       "1159, node 10.0.0.1:3306)"},
      {{"Too many connections", ER_CON_COUNT_ERROR},
       "503: database unavailable: Too many connections (error 1040, node 10.0.0.1:3306)"},
      {{"database: no connection free within 10s", 0},
       "503: database unavailable: database: no connection free within 10s (error 0, node "
       "10.0.0.1:3306)"},
      {{"Deadlock found when trying to get lock; try restarting transaction", ER_LOCK_DEADLOCK},
       "503: database unavailable: Deadlock found when trying to get lock; try restarting "
       "transaction (error 1213, node 10.0.0.1:3306)"},
      // Faults in the code or the configuration keep their report.
      {{"You have an error in your SQL syntax", ER_PARSE_ERROR},
       "500: database: You have an error in your SQL syntax (error 1064)"},
      {{"Table 'site.nope' doesn't exist", ER_NO_SUCH_TABLE},
       "500: database: Table 'site.nope' doesn't exist (error 1146)"},
      {{"Access denied for user 'site'@'localhost'", ER_ACCESS_DENIED_ERROR},
       "500: database: Access denied for user 'site'@'localhost' (error 1045)"},
      {{"orm: the transaction has ended", 0},
       "500: database: orm: the transaction has ended (error 0)"},
  };
  for (const auto& test : tests) {
    EXPECT_EQ(Thrown(test.error, *engine), test.want) << "error " << test.error.code;
  }
}

TEST(ThrowDatabaseFailure, NamesEveryNodeOfACluster) {
  // Three addresses turn "node" into "nodes", joined by commas in the order of the source string.
  const auto engine = Engine("tcp:10.0.0.1:3306,addr=10.0.0.2:3306,addr=10.0.0.3:3306*s/s/p");
  EXPECT_EQ(Thrown({"Lost connection to server during query", CR_SERVER_LOST}, *engine),
            "503: database unavailable: Lost connection to server during query (error 2013, "
            "nodes 10.0.0.1:3306, 10.0.0.2:3306, 10.0.0.3:3306)");
}

TEST(OrThrow, GivesTheValueOfASuccess) {
  const auto engine = Engine("tcp:10.0.0.1:3306*site/site/secret");
  EXPECT_EQ(OrThrow(base::Result<int>(7), *engine), 7);
  // The failing case uses Result<void>, so OrThrow is exercised without a value too;
  // CR_SERVER_LOST is unavailable in the table above.
  EXPECT_THROW(OrThrow(base::Result<void>(base::Error{"gone", CR_SERVER_LOST}), *engine),
               ServiceUnavailable);
}

}  // namespace
}  // namespace web
