#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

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
#include "orm/mysql/open_engine.h"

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

// LogEntry is one command of the server's general query log: "Query", "Prepare", "Execute"...
struct LogEntry {
  std::string command;
  std::string argument;

  friend bool operator==(const LogEntry&, const LogEntry&) = default;
  friend std::ostream& operator<<(std::ostream& out, const LogEntry& entry) {
    return out << entry.command << " [" << entry.argument << "]";
  }
};

// TestDbDir is the directory of the private server the test harness started.
inline std::string TestDbDir() {
  const char* dir = std::getenv("TRELLIS_TEST_DB_DIR");
  if (dir == nullptr) throw std::runtime_error("TRELLIS_TEST_DB_DIR is not set");
  return dir;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string FirstLine(const std::string& path) {
  std::string text = ReadFile(path);
  return text.substr(0, text.find('\n'));
}

// RootEngine is an engine logged in as the server's administrator over the socket.
inline DatabaseEngine& RootEngine() {
  static const std::unique_ptr<DatabaseEngine> engine = [] {
    base::Result<std::unique_ptr<DatabaseEngine>> opened =
        OpenEngine(kMysqlDriverName, FirstLine(TestDbDir() + "/dsn-root"));
    if (!opened) throw std::runtime_error(opened.Err().message);
    return std::move(opened).Value();
  }();
  return *engine;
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

// ScratchDatabase is a database and an account of the same unique name, made for one test and
// dropped after it, so tests can run in parallel and find their own statements in the general
// log by the account's name.
class ScratchDatabase {
 public:
  ScratchDatabase() : name_(UniqueName()), log_start_(ReadFile(LogPath()).size()) {
    RunAsRoot("CREATE DATABASE `" + name_ + "`");
    for (const char* host : kHosts) {
      RunAsRoot("CREATE USER '" + name_ + "'@'" + host + "' IDENTIFIED BY '" + kPassword + "'");
      RunAsRoot("GRANT ALL ON `" + name_ + "`.* TO '" + name_ + "'@'" + host + "'");
    }
  }
  ~ScratchDatabase() {
    RootEngine().Exec("DROP DATABASE IF EXISTS `" + name_ + "`");
    for (const char* host : kHosts) {
      RootEngine().Exec("DROP USER IF EXISTS '" + name_ + "'@'" + host + "'");
    }
  }
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  // Name is the database's and the account's name.
  const std::string& Name() const { return name_; }

  // Source is the data source string of the account over the socket, selecting database (the
  // scratch database unless told otherwise).
  std::string Source(const std::string& database) const {
    return "unix:" + SocketAddress() + "*" + database + "/" + name_ + "/" + kPassword;
  }
  std::string Source() const { return Source(name_); }

  // SocketAddress is the path of the server's socket.
  static std::string SocketAddress() { return TestDbDir() + "/mysql.sock"; }
  // TcpAddress is the server's TCP address, "127.0.0.1:PORT".
  static std::string TcpAddress() { return "127.0.0.1:" + FirstLine(TestDbDir() + "/port"); }

  // Open opens an engine on the source.
  static std::unique_ptr<DatabaseEngine> Open(const std::string& source) {
    base::Result<std::unique_ptr<DatabaseEngine>> opened = OpenEngine(kMysqlDriverName, source);
    if (!opened) throw std::runtime_error(opened.Err().message);
    return std::move(opened).Value();
  }

  // Log is what the general query log holds of the account's connections since the scratch
  // database was made: every command but the connection's start and end, "Close stmt" and,
  // unless asked for, the statements every new connection starts with.
  std::vector<LogEntry> Log(bool with_opening = false) const {
    std::vector<LogEntry> entries;
    for (auto& [thread, entry] : OurEntries()) {
      if (entry.command == "Connect" || entry.command == "Quit" || entry.command == "Close stmt") {
        continue;
      }
      if (!with_opening &&
          std::find(std::begin(kOpening), std::end(kOpening), entry) != std::end(kOpening)) {
        continue;
      }
      entries.push_back(std::move(entry));
    }
    return entries;
  }

  // Count counts the log entries of the command ("Execute", "Prepare", "Query") whose statement
  // starts with prefix.
  int Count(const std::string& command, const std::string& prefix) const {
    int count = 0;
    for (const LogEntry& entry : Log()) {
      if (entry.command == command && entry.argument.starts_with(prefix)) ++count;
    }
    return count;
  }

  // Connections are the first "Connect" lines of the account's connections, one per connection
  // the server accepted.
  std::vector<std::string> Connections() const {
    std::vector<std::string> lines;
    std::set<std::string> seen;
    for (auto& [thread, entry] : OurEntries()) {
      if (entry.command == "Connect" && seen.insert(thread).second) {
        lines.push_back(std::move(entry.argument));
      }
    }
    return lines;
  }

  // The statements a new connection runs after log-in, in order.
  static inline const LogEntry kOpening[] = {{"Query", "SET NAMES utf8mb4"},
                                             {"Query", "SELECT @@global.wsrep_on"}};

  static constexpr const char* kPassword = "scratch-password";
  // The account logs in over the socket ("localhost") and over TCP from 127.0.0.1.
  static constexpr const char* kHosts[] = {"localhost", "127.0.0.1"};

 private:
  static std::string LogPath() { return TestDbDir() + "/general.log"; }

  static std::string UniqueName() {
    static std::atomic<int> counter{0};
    return "orm_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  }

  // OurEntries parses the log written since the start, lines of the form
  // "[date time]\t\t   ID COMMAND\tARGUMENT" with continuation lines belonging to the argument
  // before them, and keeps the entries, with their connection's id, of the connections that
  // logged in as the account.
  std::vector<std::pair<std::string, LogEntry>> OurEntries() const {
    // Only the line's head is matched: the regex engine recurses once per character it
    // repeats, so a pattern over a whole line holding a long value would overflow the stack.
    static const std::regex line_pattern(R"(^(?:\d{6} +[0-9:]+)?\t+ *(\d+) ([^\t]+)\t)");
    std::map<std::string, bool> ours;  // connection id -> logged in as the account
    std::vector<std::pair<std::string, LogEntry>> entries;
    bool last_ours = false;
    std::istringstream lines(ReadFile(LogPath()).substr(log_start_));
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
      if (!std::regex_search(line, match, line_pattern)) {
        if (last_ours) entries.back().second.argument += "\n" + line;
        continue;
      }
      const std::string thread = match[1];
      LogEntry entry{match[2], match.suffix()};
      if (entry.command == "Connect") {
        ours.try_emplace(thread, entry.argument.starts_with(name_ + "@"));
      }
      last_ours = ours[thread];
      if (last_ours) entries.emplace_back(thread, std::move(entry));
    }
    return entries;
  }

  std::string name_;
  std::size_t log_start_;
};

}  // namespace orm::test_db
