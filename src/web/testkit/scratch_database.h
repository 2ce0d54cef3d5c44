#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "orm/database_engine.h"

namespace web::testkit {

// TestDbDir is the directory of the private MariaDB the test harness started, from
// TRELLIS_TEST_DB_DIR; it throws std::runtime_error when that is not set.
std::string TestDbDir();

// RootEngine is an engine logged in as that server's administrator over its socket.
orm::DatabaseEngine& RootEngine();

// LogEntry is one command of the server's general query log: "Query", "Prepare", "Execute"...
struct LogEntry {
  std::string command;
  std::string argument;

  friend bool operator==(const LogEntry&, const LogEntry&) = default;
  friend std::ostream& operator<<(std::ostream& out, const LogEntry& entry) {
    return out << entry.command << " [" << entry.argument << "]";
  }
};

// ScratchDatabase is a database and an account of the same unique name in the private MariaDB,
// made for one test and dropped after it, so tests can run in parallel and find their own
// statements in the general log by the account's name. Failures throw std::runtime_error.
class ScratchDatabase {
 public:
  ScratchDatabase();
  ~ScratchDatabase();
  ScratchDatabase(const ScratchDatabase&) = delete;
  ScratchDatabase& operator=(const ScratchDatabase&) = delete;

  // Name is the database's and the account's name.
  const std::string& Name() const { return name_; }

  // Source is the data source string of the account over the socket, selecting database (the
  // scratch database unless told otherwise).
  std::string Source(const std::string& database) const;
  std::string Source() const { return Source(name_); }

  // SocketAddress is the path of the server's socket.
  static std::string SocketAddress();
  // TcpAddress is the server's TCP address, "127.0.0.1:PORT".
  static std::string TcpAddress();

  // Open opens an engine on the source.
  static std::unique_ptr<orm::DatabaseEngine> Open(const std::string& source);

  // Log is what the general query log holds of the account's connections since the scratch
  // database was made: every command but the connection's start and end, "Close stmt" and,
  // unless asked for, the statements every new connection starts with.
  std::vector<LogEntry> Log(bool with_opening = false) const;

  // Count counts the log entries of the command ("Execute", "Prepare", "Query") whose statement
  // starts with prefix.
  int Count(const std::string& command, const std::string& prefix) const;

  // Connections are the first "Connect" lines of the account's connections, one per connection
  // the server accepted.
  std::vector<std::string> Connections() const;

  // The statements a new connection runs after log-in, in order.
  static inline const LogEntry kOpening[] = {{"Query", "SET NAMES utf8mb4"},
                                             {"Query", "SELECT @@global.wsrep_on"}};

  static constexpr const char* kPassword = "scratch-password";
  // The account logs in over the socket ("localhost") and over TCP from 127.0.0.1.
  static constexpr const char* kHosts[] = {"localhost", "127.0.0.1"};

 private:
  // OurEntries are the log's entries since the start of the connections that logged in as the
  // account, each with its connection's id.
  std::vector<std::pair<std::string, LogEntry>> OurEntries() const;

  std::string name_;
  std::size_t log_start_;
};

}  // namespace web::testkit
