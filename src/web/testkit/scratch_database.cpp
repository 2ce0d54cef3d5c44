/*
 * Creates a database and login per test through one shared administrator engine, and reads back
 * what that login ran from the server's general log file. The constructor notes the log's size
 * before it creates anything, and later log queries reread the file from that offset. OurEntries
 * sorts lines by connection id and keeps those of connections that logged in under the account's
 * name; Log and Connections filter its result, and Count works on Log's.
 */
#include "web/testkit/scratch_database.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

#include "orm/mysql/open_engine.h"
#include "web/testkit/run_dir.h"

namespace web::testkit {
namespace {

std::string FirstLine(const std::string& path) {
  // Without a newline, find returns npos and substr keeps the whole text.
  std::string text = ReadFile(path);
  return text.substr(0, text.find('\n'));
}

std::string LogPath() { return TestDbDir() + "/general.log"; }

// The process id separates test processes running at once and the counter separates databases
// within one: process 812 makes orm_812_0, then orm_812_1.
std::string UniqueName() {
  static std::atomic<int> counter{0};
  return "orm_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

void RunAsRoot(const std::string& sql) {
  base::Result<std::uint64_t> done = RootEngine().Exec(sql);
  if (!done) throw std::runtime_error(sql + ": " + done.Err().message);
}

}  // namespace

std::string TestDbDir() {
  const char* dir = std::getenv("TRELLIS_TEST_DB_DIR");
  if (dir == nullptr) throw std::runtime_error("TRELLIS_TEST_DB_DIR is not set");
  return dir;
}

orm::DatabaseEngine& RootEngine() {
  // Opened on first use and shared from then on. If Open throws, the static stays uninitialised
  // and the next call tries again.
  static const std::unique_ptr<orm::DatabaseEngine> engine =
      ScratchDatabase::Open(FirstLine(TestDbDir() + "/dsn-root"));
  return *engine;
}

ScratchDatabase::ScratchDatabase() : name_(UniqueName()), log_start_(ReadFile(LogPath()).size()) {
  RunAsRoot("CREATE DATABASE `" + name_ + "`");
  // The server identifies an account by name and host together, so each host needs its own user
  // and grant.
  for (const char* host : kHosts) {
    RunAsRoot("CREATE USER '" + name_ + "'@'" + host + "' IDENTIFIED BY '" + kPassword + "'");
    RunAsRoot("GRANT ALL ON `" + name_ + "`.* TO '" + name_ + "'@'" + host + "'");
  }
}

ScratchDatabase::~ScratchDatabase() {
  // Exec is called directly because RunAsRoot would throw on a failed drop, and an exception
  // leaving a destructor ends the program.
  RootEngine().Exec("DROP DATABASE IF EXISTS `" + name_ + "`");
  for (const char* host : kHosts) {
    RootEngine().Exec("DROP USER IF EXISTS '" + name_ + "'@'" + host + "'");
  }
}

std::string ScratchDatabase::Source(const std::string& database) const {
  return "unix:" + SocketAddress() + "*" + database + "/" + name_ + "/" + kPassword;
}

std::string ScratchDatabase::SocketAddress() { return TestDbDir() + "/mysql.sock"; }

std::string ScratchDatabase::TcpAddress() {
  return "127.0.0.1:" + FirstLine(TestDbDir() + "/port");
}

std::unique_ptr<orm::DatabaseEngine> ScratchDatabase::Open(const std::string& source) {
  base::Result<std::unique_ptr<orm::DatabaseEngine>> opened =
      orm::OpenEngine(orm::kMysqlDriverName, source);
  if (!opened) throw std::runtime_error(opened.Err().message);
  return std::move(opened).Value();
}

std::vector<LogEntry> ScratchDatabase::Log(bool with_opening) const {
  std::vector<LogEntry> entries;
  for (auto& [thread, entry] : OurEntries()) {
    if (entry.command == "Connect" || entry.command == "Quit" || entry.command == "Close stmt") {
      continue;
    }
    // The comparison covers command and full text, so these statements are left out wherever they
    // occur, not just at a connection's start.
    if (!with_opening &&
        std::find(std::begin(kOpening), std::end(kOpening), entry) != std::end(kOpening)) {
      continue;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

int ScratchDatabase::Count(const std::string& command, const std::string& prefix) const {
  int count = 0;
  for (const LogEntry& entry : Log()) {
    if (entry.command == command && entry.argument.starts_with(prefix)) ++count;
  }
  return count;
}

std::vector<std::string> ScratchDatabase::Connections() const {
  std::vector<std::string> lines;
  std::set<std::string> seen;
  for (auto& [thread, entry] : OurEntries()) {
    // insert reports whether the id is new, so further Connect lines of the same connection are
    // skipped.
    if (entry.command == "Connect" && seen.insert(thread).second) {
      lines.push_back(std::move(entry.argument));
    }
  }
  return lines;
}

// The log's lines have the form "[date time]\t\t   ID COMMAND\tARGUMENT", with continuation lines
// belonging to the argument before them.
std::vector<std::pair<std::string, LogEntry>> ScratchDatabase::OurEntries() const {
  // Only the line's head is matched: the regex engine recurses once per character it repeats,
  // so a pattern over a whole line holding a long value would overflow the stack.
  static const std::regex line_pattern(R"(^(?:\d{6} +[0-9:]+)?\t+ *(\d+) ([^\t]+)\t)");
  std::map<std::string, bool> ours;  // connection id -> logged in as the account
  std::vector<std::pair<std::string, LogEntry>> entries;
  bool last_ours = false;
  std::istringstream lines(ReadFile(LogPath()).substr(log_start_));
  std::string line;
  std::smatch match;
  while (std::getline(lines, line)) {
    if (!std::regex_search(line, match, line_pattern)) {
      // A line without a head continues the argument above it. last_ours is true only after an
      // entry was stored, so back() is valid here, and continuations of other accounts' entries
      // are dropped.
      if (last_ours) entries.back().second.argument += "\n" + line;
      continue;
    }
    const std::string thread = match[1];
    // For a line "\t\t   12 Query\tSELECT 1" the thread is "12", the command "Query" and the
    // argument "SELECT 1".
    LogEntry entry{match[2], match.suffix()};
    if (entry.command == "Connect") {
      // try_emplace keeps the verdict of the first Connect line, so a later one with the same id
      // can't change it.
      ours.try_emplace(thread, entry.argument.starts_with(name_ + "@"));
    }
    // An id whose Connect line lies before the offset gets false here, which drops its entries.
    last_ours = ours[thread];
    if (last_ours) entries.emplace_back(thread, std::move(entry));
  }
  return entries;
}

}  // namespace web::testkit
