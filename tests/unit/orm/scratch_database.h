#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "orm/database_engine.h"
#include "web/testkit/run_dir.h"
#include "web/testkit/scratch_database.h"

namespace orm {

// PrintTo shows a result set in test failures.
inline void PrintTo(const Rows& rows, std::ostream* out) {
  *out << "columns {";
  for (const std::string& column : rows.columns) *out << " " << column;
  *out << " } rows {";
  for (const auto& row : rows.rows) {
    *out << " (";
    for (const auto& value : row) *out << " " << (value ? "\"" + *value + "\"" : "NULL");
    *out << " )";
  }
  *out << " }";
}

}  // namespace orm

namespace orm::test_db {

using web::testkit::LogEntry;
using web::testkit::RootEngine;
using web::testkit::ScratchDatabase;
using web::testkit::TestDbDir;

inline std::string FirstLine(const std::string& path) {
  std::string text = web::testkit::ReadFile(path);
  return text.substr(0, text.find('\n'));
}

// RunAsRoot runs one administrative statement and fails the test when it fails.
inline void RunAsRoot(const std::string& sql) {
  base::Result<std::uint64_t> done = RootEngine().Exec(sql);
  ASSERT_TRUE(done.Ok()) << sql << ": " << done.Err().message;
}

// KillAndWait ends a connection from the server's side and waits until it has gone.
inline void KillAndWait(const std::string& connection_id) {
  RunAsRoot("KILL CONNECTION " + connection_id);
  for (int i = 0; i < 500; ++i) {
    base::Result<Rows> left = RootEngine().Query(
        "SELECT 1 FROM INFORMATION_SCHEMA.PROCESSLIST WHERE ID = ?", std::stoll(connection_id));
    ASSERT_TRUE(left) << left.Err().message;
    if (left->rows.empty()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace orm::test_db
