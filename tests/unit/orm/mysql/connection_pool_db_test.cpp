/*
 * Runs the connection layer against a live database server and against small local peers that
 * misbehave. A scratch database gives a test its own account, and the server's logs of connects
 * and statements show what was really sent. The administrator's engine works beside it, reading
 * the process list and holding row locks. The connection tests cover log-in, address lists, kept
 * statements and the errors that break a session; the pool tests cover retries, the cap, the queue
 * and stopping. Tests that must act in the middle of a statement run it on a thread and poll until
 * the server or the pool shows that moment.
 */
#include <arpa/inet.h>
#include <errmsg.h>
#include <gtest/gtest.h>
#include <mysqld_error.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "orm/database_engine.h"
#include "orm/mysql/connection_pool.h"
#include "orm/socket_waiter.h"
#include "unit/orm/scratch_database.h"

namespace orm {
namespace {

using test_db::KillAndWait;
using test_db::LogEntry;
using test_db::RunAsRoot;
using test_db::ScratchDatabase;

// PeerServer listens on a free local port and, for every connection it accepts, either closes
// it at once (a server that breaks the handshake) or keeps it open without a word (a server
// that never answers).
class PeerServer {
 public:
  enum class Mode { kClose, kSilent };

  explicit PeerServer(Mode mode) : mode_(mode) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // Port 0 asks the kernel for a free port; getsockname then overwrites the address with the
    // port it chose. A failed socket call leaves -1, which bind refuses, so that case ends in the
    // same exception.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen");
    }
    port_ = ntohs(address.sin_port);
    // Started last, because Serve uses the listener as soon as it runs.
    thread_ = std::thread([this] { Serve(); });
  }
  // The order matters: Serve appends to held_ without a lock, so the thread must be joined before
  // the list is read, and the listener may be closed only when nothing polls it any more.
  ~PeerServer() {
    stop_ = true;
    thread_.join();
    for (const int fd : held_) close(fd);
    close(listener_);
  }

  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Counts connections in both modes. It is atomic because tests read it while Serve is still
  // running.
  int Accepted() const { return accepted_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd entry{listener_, POLLIN, 0};
      // The 20 ms limit brings the loop back to stop_ regularly. A bare accept would block until
      // the next connection, and the destructor's join with it.
      if (poll(&entry, 1, 20) <= 0) continue;
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      // Counted before the socket is closed, so a client that has seen the hang-up finds its
      // attempt already included.
      ++accepted_;
      if (mode_ == Mode::kClose) {
        close(fd);
      } else {
        // Keeping the descriptor open leaves the client connected, waiting for a greeting that
        // never comes.
        held_.push_back(fd);
      }
    }
  }

  Mode mode_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::vector<int> held_;
  std::thread thread_;
};

// A local port nothing listens on.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // Binding to port 0 makes the kernel pick a free port, which getsockname reads back. The socket
  // never listens and is closed before the port is returned, so a connect to it is refused.
  bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// WaitForStatement waits until a connection of the account runs a statement starting with the
// text, in the given state if one is named, and returns its id, or "" when none does within
// five seconds. The text alone also matches a statement still being prepared.
std::string WaitForStatement(const ScratchDatabase& scratch, const std::string& start,
                             const std::string& state = "%") {
  // 500 rounds of 10 ms make the five seconds, not counting the time the queries take.
  for (int i = 0; i < 500; ++i) {
    base::Result<Rows> running = test_db::RootEngine().Query(
        "SELECT ID FROM INFORMATION_SCHEMA.PROCESSLIST WHERE USER = ? AND INFO LIKE ? AND "
        "STATE LIKE ?",
        scratch.Name(), start + "%", state);
    // A failed query is treated like an empty answer and tried again. The start is used as a LIKE
    // pattern, so a % or _ inside it would act as a wildcard.
    if (running && !running->rows.empty()) return running->rows.front().at(0).value();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

// ConnectionOn opens a connection to the scratch database as its account.
std::unique_ptr<Connection> ConnectionOn(const ScratchDatabase& scratch) {
  // Opens the connection without a pool, so nothing is retried and the test sees each statement's
  // own result and the state it leaves. A failure throws, which ends the test as failed.
  base::Result<DataSource> source = ParseDataSource(scratch.Source());
  if (!source) throw std::runtime_error(source.Err().message);
  base::Result<std::unique_ptr<Connection>> opened = Connection::Open(*source);
  if (!opened) throw std::runtime_error(opened.Err().message);
  return std::move(opened).Value();
}

// Each row opens a source, runs one query and compares the server's record of the connect:
// account, database and transport. The part after the asterisk is database/user/password. With the
// protocol left empty, a socket path must connect through the socket and a host with a port
// through TCP.
TEST(ConnectionTest, LogsInWithTheDatabaseAndSetsNames) {
  ScratchDatabase scratch;
  const std::string account =
      scratch.Name() + "/" + scratch.Name() + "/" + ScratchDatabase::kPassword;
  const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
  PeerServer hanging_up(PeerServer::Mode::kClose);
  const struct {
    std::string source;
    std::string want_connect;
  } tests[] = {
      {"unix:" + ScratchDatabase::SocketAddress() + "*" + account,
       scratch.Name() + "@localhost on " + scratch.Name() + " using Socket"},
      {":" + ScratchDatabase::SocketAddress() + "*" + account,
       scratch.Name() + "@localhost on " + scratch.Name() + " using Socket"},
      {"tcp:" + ScratchDatabase::TcpAddress() + "*" + account,
       scratch.Name() + "@127.0.0.1 on " + scratch.Name() + " using TCP/IP"},
      {":" + ScratchDatabase::TcpAddress() + "*" + account,
       scratch.Name() + "@127.0.0.1 on " + scratch.Name() + " using TCP/IP"},
      {"tcp4:" + ScratchDatabase::TcpAddress() + ",laddr=127.0.0.1:0,timeout=2s*" + account,
       scratch.Name() + "@127.0.0.1 on " + scratch.Name() + " using TCP/IP"},
      // Addresses that refuse the connection or break the handshake are passed over in order.
      {"tcp:" + closed + ",addr=" + ScratchDatabase::TcpAddress() + "*" + account,
       scratch.Name() + "@127.0.0.1 on " + scratch.Name() + " using TCP/IP"},
      {"tcp:" + closed + ",addr=" + hanging_up.Address() +
           ",timeout=2s,addr=" + ScratchDatabase::TcpAddress() + ",addr=" + closed + "*" + account,
       scratch.Name() + "@127.0.0.1 on " + scratch.Name() + " using TCP/IP"},
      {"unix:" + ScratchDatabase::SocketAddress() +
           ".missing,addr=" + ScratchDatabase::SocketAddress() + "*" + account,
       scratch.Name() + "@localhost on " + scratch.Name() + " using Socket"},
      // The first address that accepts is used, even when a later one would too.
      {":" + ScratchDatabase::SocketAddress() + ",addr=" + ScratchDatabase::TcpAddress() + "*" +
           account,
       scratch.Name() + "@localhost on " + scratch.Name() + " using Socket"},
  };
  for (const auto& test : tests) {
    // The server's logs grow from row to row, so the sizes taken here are the offsets at which
    // this row's entries begin.
    const std::size_t connects_before = scratch.Connections().size();
    const std::size_t log_before = scratch.Log(true).size();
    const base::Result<Rows> rows = ScratchDatabase::Open(test.source)->Query("SELECT DATABASE()");
    ASSERT_TRUE(rows) << test.source << ": " << rows.Err().message;
    EXPECT_EQ(rows->rows.at(0).at(0), scratch.Name()) << test.source;

    const std::vector<std::string> connects = scratch.Connections();
    // Addresses that are passed over never reach this server, so even the row with four addresses
    // adds a single connect.
    ASSERT_EQ(connects.size(), connects_before + 1) << test.source;
    EXPECT_EQ(connects.back(), test.want_connect) << test.source;
    const std::vector<LogEntry> log = scratch.Log(true);
    ASSERT_GE(log.size(), log_before + std::size(ScratchDatabase::kOpening)) << test.source;
    // The opening statements must be the first ones logged for the new connection, in their fixed
    // order and ahead of the query itself.
    for (std::size_t i = 0; i < std::size(ScratchDatabase::kOpening); ++i) {
      EXPECT_EQ(log[log_before + i], ScratchDatabase::kOpening[i]) << test.source;
    }
  }
}

TEST(ConnectionTest, QuotedLiteralsRoundTrip) {
  ScratchDatabase scratch;
  RunAsRoot("CREATE TABLE `" + scratch.Name() + "`.`texts` (`text` TEXT NOT NULL)");
  const std::unique_ptr<Connection> connection = ConnectionOn(scratch);
  // The explicit length 8 keeps the whole text around the nul (3 + 1 + 4 bytes); without it the
  // string would end at the nul. The last text holds characters of four UTF-8 bytes, which MySQL's
  // utf8mb3 cannot carry.
  const std::string tests[] = {
      "plain",
      "it's \"quoted\"",
      "back\\slash\\' OR 1 --",
      std::string("nul\0byte", 8),
      "Grüße, 日本",
      "four bytes: \xF0\x9F\x8E\x89 \xF0\xA0\x80\x80",
  };
  for (const std::string& text : tests) {
    // No quotes are written around the value because QuoteLiteral supplies them. A text that was
    // escaped wrongly would break the statement or come back changed.
    const std::string insert = "INSERT INTO texts VALUES (" + connection->QuoteLiteral(text) + ")";
    const base::Result<StatementResult> inserted = connection->RunPlain(insert);
    ASSERT_TRUE(inserted) << insert << ": " << inserted.Err().message;
    const base::Result<StatementResult> got = connection->RunPlain("SELECT text FROM texts");
    ASSERT_TRUE(got) << got.Err().message;
    EXPECT_EQ(got->rows.rows.at(0).at(0), text) << "RunPlain(" << insert << ") stored";
    // Empties the table, so that the first row read in the next round is that round's text.
    ASSERT_TRUE(connection->RunPlain("DELETE FROM texts"));
  }
}

// SessionCount reads one of the server's counters of this connection's session.
std::int64_t SessionCount(Connection& connection, const std::string& name) {
  // The answer has the counter's name in column 0 and its value, as text, in column 1. It is sent
  // as a plain statement so that reading a counter does not itself add to the prepare count.
  const base::Result<StatementResult> status =
      connection.RunPlain("SHOW SESSION STATUS LIKE '" + name + "'");
  if (!status || status->rows.rows.empty()) throw std::runtime_error("no status " + name);
  return std::stoll(status->rows.rows.front().at(1).value());
}

// Follows the statement cache through the server's own counters: preparations show when a text was
// not in the cache, and closes show when a statement was dropped from it.
TEST(ConnectionTest, KeepsPreparedStatementsForTheirNextRun) {
  ScratchDatabase scratch;
  const std::unique_ptr<Connection> opened = ConnectionOn(scratch);
  Connection& connection = *opened;
  const auto run = [&](const std::string& sql, std::int64_t value) {
    const Value params[] = {Value(value)};
    return connection.RunPrepared(sql, params);
  };
  // Each i gives a different text, such as "SELECT ? + 3", and so a statement of its own in the
  // cache. Text 0 returns the bound value unchanged, which shows whose value a run used.
  const auto text = [](std::size_t i) { return "SELECT ? + " + std::to_string(i); };

  // The same text runs twice on one preparation, with each run's own values.
  for (const std::int64_t value : {1, 2}) {
    const base::Result<StatementResult> got = run(text(0), value);
    ASSERT_TRUE(got) << got.Err().message;
    EXPECT_EQ(got->rows.rows.at(0).at(0), std::to_string(value));
  }
  EXPECT_EQ(SessionCount(connection, "Com_stmt_prepare"), 1);

  // Filled to capacity, with text 0 used last: the next new text closes the least recently
  // used one (text 1), which is prepared again when it comes back; text 0 is still kept.
  for (std::size_t i = 1; i < StatementCache::kCapacity; ++i) ASSERT_TRUE(run(text(i), 0));
  // Makes text 0 the most recently used. Without this run it would be the oldest entry and the
  // next new text would close it.
  ASSERT_TRUE(run(text(0), 0));
  ASSERT_TRUE(run(text(StatementCache::kCapacity), 0));
  ASSERT_TRUE(run(text(1), 0));
  ASSERT_TRUE(run(text(0), 0));
  // With capacity C, texts 0 to C-1 cost C preparations. Text C costs one more and closes text 1;
  // the return of text 1 costs another and closes text 2. That makes C + 2 preparations and two
  // closes, while the last run of text 0 costs nothing.
  EXPECT_EQ(SessionCount(connection, "Com_stmt_prepare"),
            static_cast<std::int64_t>(StatementCache::kCapacity) + 2);
  EXPECT_EQ(SessionCount(connection, "Com_stmt_close"), 2);

  // A run that fails closes its statement; the next run of the text prepares it again and
  // succeeds.
  ASSERT_TRUE(connection.RunPlain("CREATE TEMPORARY TABLE ids (id BIGINT PRIMARY KEY)"));
  const std::string insert = "INSERT INTO ids VALUES (?)";
  ASSERT_TRUE(run(insert, 7));
  // Taken after the insert has been prepared and run once, so the difference below counts only
  // what happens after the failure.
  const std::int64_t prepares = SessionCount(connection, "Com_stmt_prepare");
  const base::Result<StatementResult> duplicate = run(insert, 7);
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.Err().code, ER_DUP_ENTRY);
  // A duplicate key is the statement's fault and not the session's, so the connection must stay
  // usable even though the statement is closed.
  EXPECT_FALSE(connection.Broken());
  const base::Result<StatementResult> next = run(insert, 8);
  ASSERT_TRUE(next) << next.Err().message;
  EXPECT_EQ(next->affected_rows, 1u);
  // One more than before: the failed run used the kept statement, and this run had to prepare it
  // afresh.
  EXPECT_EQ(SessionCount(connection, "Com_stmt_prepare"), prepares + 1);
}

TEST(ConnectionTest, RefusedLogInFailsAtOnce) {
  ScratchDatabase scratch;
  // Without this grant the server would deny the account access to the database before reporting
  // that it does not exist, and the second row would get another code.
  RunAsRoot("GRANT ALL ON `" + scratch.Name() + "_missing`.* TO '" + scratch.Name() +
            "'@'localhost'");
  const std::string socket = "unix:" + ScratchDatabase::SocketAddress() + "*";
  const struct {
    std::string source;
    int want_code;
  } tests[] = {
      {socket + scratch.Name() + "/" + scratch.Name() + "/wrong", ER_ACCESS_DENIED_ERROR},
      {socket + scratch.Name() + "_missing/" + scratch.Name() + "/" + ScratchDatabase::kPassword,
       ER_BAD_DB_ERROR},
  };
  for (const auto& test : tests) {
    const std::size_t connects_before = scratch.Connections().size();
    const base::Result<std::uint64_t> got = ScratchDatabase::Open(test.source)->Exec("SELECT 1");
    ASSERT_FALSE(got) << test.source << ": succeeded; want error " << test.want_code;
    EXPECT_EQ(got.Err().code, test.want_code) << test.source << ": " << got.Err().message;
    // The server was reached and gave a definite answer, so the log-in is not repeated, unlike a
    // broken handshake, which uses up all the attempts.
    EXPECT_EQ(scratch.Connections().size(), connects_before + 1) << test.source << ": attempts";
  }
}

TEST(ConnectionTest, NoServerFailsWithoutHanging) {
  const base::Result<std::uint64_t> got =
      ScratchDatabase::Open("tcp:127.0.0.1:" + std::to_string(ClosedPort()) + "*d/u/p")
          ->Exec("SELECT 1");
  ASSERT_FALSE(got) << "Exec succeeded with no server";
  // A refused port has to be classed as a network failure. The log-in data in the source plays no
  // part, since no server ever reads it.
  EXPECT_TRUE(IsNetworkFailure(got.Err().code)) << got.Err().code << " " << got.Err().message;
}

// When a list of addresses fails, the error must give each address with its own reason, in the
// order of the source, and its code must still tell whether the network or a server was to blame.
TEST(ConnectionTest, EveryAddressFailingNamesEachWithItsReason) {
  ScratchDatabase scratch;
  const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
  const std::string real = ScratchDatabase::TcpAddress();
  // Shared by all rows, so each row measures the attempts as a difference between two readings of
  // the counter.
  PeerServer hanging_up(PeerServer::Mode::kClose);
  const std::string kWrongPassword = "wrong-secret";
  const struct {
    std::string source;
    // The error's text, as "ADDRESS: REASON" pieces after the common head, each reason
    // shortened to its start.
    std::vector<std::pair<std::string, std::string>> want_reasons;
    bool want_network;
    // In the first row each attempt walks the whole list, so the peer sees every one. In the
    // second the refused log-in allows only one pass. In the third the unknown protocol stops the
    // client before it connects anywhere.
    int want_attempts;  // connections the peer that hangs up saw
  } tests[] = {
      {"tcp:" + closed + ",addr=" + hanging_up.Address() + "*d/u/p",
       {{closed, "Can't connect to server on '127.0.0.1'"},
        {hanging_up.Address(), "Lost connection to server at 'handshake: reading initial"}},
       true,
       ConnectionPool::kMaxAttempts},
      // A server that was reached and refused the log-in ends the operation at once.
      {"tcp:" + hanging_up.Address() + ",addr=" + real + ",addr=" + closed + "*" + scratch.Name() +
           "/" + scratch.Name() + "/" + kWrongPassword,
       {{hanging_up.Address(), "Lost connection to server at 'handshake: reading initial"},
        {real, "Access denied for user '" + scratch.Name() + "'@'127.0.0.1'"},
        {closed, "Can't connect to server on '127.0.0.1'"}},
       false,
       1},
      {"tpc:" + closed + ",addr=" + real + "*d/u/p",
       {{closed, "unknown network tpc"}, {real, "unknown network tpc"}},
       false,
       0},
  };
  for (const auto& test : tests) {
    const int accepted_before = hanging_up.Accepted();
    const base::Result<std::uint64_t> got = ScratchDatabase::Open(test.source)->Exec("SELECT 1");
    ASSERT_FALSE(got) << test.source << ": succeeded with no address accepting";
    const std::string& message = got.Err().message;
    const std::string want_head = "orm: no address accepted the connection: ";
    EXPECT_TRUE(message.starts_with(want_head))
        << test.source << ": error \"" << message << "\"; want it to start with \"" << want_head
        << "\"";
    // The search starts behind the common head and moves past each piece found, so pieces in the
    // wrong order count as missing.
    std::size_t at = want_head.size();
    for (const auto& [address, reason] : test.want_reasons) {
      const std::string piece = address + ": " + reason;
      const std::size_t found = message.find(piece, at);
      EXPECT_NE(found, std::string::npos) << test.source << ": error \"" << message << "\"; want \""
                                          << piece << "\" after offset " << at;
      // A missing piece leaves the offset where it was, so the pieces after it are still looked
      // for.
      if (found != std::string::npos) at = found + piece.size();
    }
    // Error texts end up in logs, so the password from the source may not appear in them.
    EXPECT_EQ(message.find(kWrongPassword), std::string::npos) << message;
    // In the second row the last address fails with a refused connection, yet the code is not a
    // network one: the refusal by the server that was reached decides.
    EXPECT_EQ(IsNetworkFailure(got.Err().code), test.want_network)
        << test.source << ": code " << got.Err().code;
    EXPECT_EQ(hanging_up.Accepted() - accepted_before, test.want_attempts) << test.source;
  }
}

TEST(ConnectionTest, UnknownProtocolFails) {
  const base::Result<std::uint64_t> got =
      ScratchDatabase::Open("tpc:127.0.0.1:1*d/u/p")->Exec("SELECT 1");
  ASSERT_FALSE(got) << "Exec succeeded with protocol tpc";
  // With a single address the reason stands alone, without the common head that a list of
  // addresses gets.
  EXPECT_EQ(got.Err().message, "unknown network tpc");
}

TEST(ConnectionTest, BrokenHandshakeIsTriedTenTimes) {
  PeerServer server(PeerServer::Mode::kClose);
  const base::Result<std::uint64_t> got =
      ScratchDatabase::Open("tcp:" + server.Address() + "*d/u/p")->Exec("SELECT 1");
  ASSERT_FALSE(got) << "Exec succeeded against a server that closes every connection";
  EXPECT_TRUE(IsNetworkFailure(got.Err().code)) << got.Err().code << " " << got.Err().message;
  // The peer accepts one connection for each attempt, so its counter shows how often the pool
  // tried.
  EXPECT_EQ(server.Accepted(), ConnectionPool::kMaxAttempts);
}

// Starts at a value the test does not expect, so a waiter that was never called shows up in the
// final check.
std::atomic<int> recorded_timeout_ms{-2};

// Answers every wait with a timeout, recording the limit asked for.
int TimeOutAtOnce(int, int, int timeout_ms) {
  recorded_timeout_ms = timeout_ms;
  // Zero reports that no event came within the limit, so the client gives up without any real time
  // passing.
  return 0;
}

TEST(ConnectionTest, ConnectTimeoutIsRoundedUpToSeconds) {
  PeerServer server(PeerServer::Mode::kSilent);
  // The waiter is shared by the whole process, so it is installed only for the one call under
  // test.
  SetSocketWaiter(&TimeOutAtOnce);
  // 1500 ms is rounded up to 2 s, so the waiter is asked for 2000 ms and the error speaks of 2s.
  const base::Result<std::uint64_t> got =
      ScratchDatabase::Open("tcp:" + server.Address() + ",timeout=1500ms*d/u/p")->Exec("SELECT 1");
  // Removed before the assertions, because a failed ASSERT returns from the test and would leave
  // the replacement in place for later tests.
  SetSocketWaiter(nullptr);
  ASSERT_FALSE(got) << "Exec succeeded against a server that never answers";
  // A connect that ran out of time is not tried again: a frozen node costs one timeout.
  EXPECT_EQ(got.Err().code, ER_NET_WRITE_INTERRUPTED) << got.Err().message;
  EXPECT_EQ(got.Err().message, "orm: connecting to " + server.Address() + " took longer than 2s");
  EXPECT_EQ(recorded_timeout_ms, 2000);
}

// The arguments of one call to the socket waiter, kept in the order of the calls for the checks
// afterwards.
struct Wait {
  int fd;
  int events;
  int timeout_ms;
};
std::vector<Wait> recorded_waits;

// Notes the request and then really waits, so the query under test proceeds normally. The client's
// event bits are translated into those of poll.
int RecordAndPoll(int fd, int events, int timeout_ms) {
  recorded_waits.push_back({fd, events, timeout_ms});
  pollfd entry{fd, 0, 0};
  if (events & base::kSocketReadable) entry.events |= POLLIN;
  if (events & base::kSocketWritable) entry.events |= POLLOUT;
  // Zero from poll means the limit ran out and is passed on as a timeout; otherwise the events
  // asked for are reported as ready.
  if (poll(&entry, 1, timeout_ms) == 0) return 0;
  return events;
}

TEST(ConnectionTest, RoundTripsWaitThroughTheSocketWaiter) {
  ScratchDatabase scratch;
  const std::unique_ptr<DatabaseEngine> engine = ScratchDatabase::Open(scratch.Source());
  ASSERT_TRUE(engine->Exec("SELECT 1"));  // connect without recording
  recorded_waits.clear();
  SetSocketWaiter(&RecordAndPoll);
  // The sleep holds the reply back for 50 ms. An instant answer could already be there when the
  // client reads, and then no wait would be recorded.
  const base::Result<Rows> rows = engine->Query("SELECT SLEEP(0.05)");
  SetSocketWaiter(nullptr);
  ASSERT_TRUE(rows) << rows.Err().message;
  ASSERT_FALSE(recorded_waits.empty()) << "the query never waited through the socket waiter";
  // A query this short is sent without waiting for room to write, so the waits expected here are
  // only for the reply.
  for (const Wait& wait : recorded_waits) {
    EXPECT_GE(wait.fd, 0);
    EXPECT_EQ(wait.events, base::kSocketReadable);
    // The client bounds each wait by the pool's read limit.
    EXPECT_EQ(wait.timeout_ms, std::chrono::milliseconds(PoolLimits{}.read_timeout).count());
  }
}

TEST(ConnectionPoolTest, KeepsReleasedConnectionsUpToTheIdleLimit) {
  const struct {
    const char* name;
    PoolLimits limits;
    // Connections opened over two rounds that need three at once. With two kept idle the second
    // round opens one more, 3 + 1 = 4; with none kept it opens all again, 3 + 3 = 6; the defaults
    // keep all three, so the total stays at 3.
    std::size_t want_connections;
  } tests[] = {
      // Two were kept and reused; the third was closed and opened anew.
      {"no cap, two idle", {.max_open = 0, .max_idle = 2}, 4},
      {"the defaults", {}, 3},
      {"nothing idle", {.max_open = 3, .max_idle = 0}, 6},
  };
  for (const auto& test : tests) {
    ScratchDatabase scratch;
    base::Result<DataSource> source = ParseDataSource(scratch.Source());
    ASSERT_TRUE(source);
    ConnectionPool pool(*source, test.limits);
    // Three nested statements hold three connections at once.
    const auto nested = [&pool] {
      return pool.Run([&](Connection& outer) {
        return pool.Run([&](Connection& middle) {
          return pool.Run([&](Connection& inner) -> base::Result<std::uint64_t> {
            // Runs while all three connections are lent, so each is shown to work and none can
            // serve two of the levels.
            for (Connection* connection : {&outer, &middle, &inner}) {
              if (!connection->RunPlain("SELECT 1")) return base::Error{"statement failed"};
            }
            return 0;
          });
        });
      });
    };
    ASSERT_TRUE(nested()) << test.name;
    EXPECT_EQ(scratch.Connections().size(), 3u) << test.name;
    ASSERT_TRUE(nested()) << test.name;
    EXPECT_EQ(scratch.Connections().size(), test.want_connections) << test.name;
    // By now every connection has come back, so the ones still open are the idle ones: at most
    // three were lent, and at most max_idle are kept.
    EXPECT_EQ(pool.OpenCount(), std::min<std::size_t>(3, test.limits.max_idle)) << test.name;
  }
}

TEST(ConnectionTest, StatementOnConnectionTheServerClosedBreaksIt) {
  ScratchDatabase scratch;
  const std::unique_ptr<Connection> connection = ConnectionOn(scratch);
  base::Result<StatementResult> id = connection->RunPlain("SELECT CONNECTION_ID()");
  ASSERT_TRUE(id) << id.Err().message;
  // The id comes from the connection itself, so the kill hits exactly this session.
  KillAndWait(id->rows.rows.at(0).at(0).value());

  // Asked before any statement has failed, so Alive has to discover the closed connection by
  // itself.
  EXPECT_FALSE(connection->Alive());
  // Both rounds use the same connection. The second one starts with it already broken and must
  // fail again, since a connection does not open itself anew.
  for (const bool prepared : {false, true}) {
    const base::Result<StatementResult> got =
        prepared ? connection->RunPrepared("SELECT 1", {}) : connection->RunPlain("SELECT 1");
    ASSERT_FALSE(got) << "statement on a closed connection succeeded (prepared " << prepared << ")";
    EXPECT_TRUE(IsNetworkFailure(got.Err().code)) << got.Err().code << " " << got.Err().message;
    EXPECT_TRUE(connection->Broken());
  }
}

TEST(ConnectionTest, ConnectionKilledDuringAStatementBreaks) {
  ScratchDatabase scratch;
  base::Result<DataSource> source = ParseDataSource(scratch.Source());
  ASSERT_TRUE(source);
  for (const bool prepared : {false, true}) {
    base::Result<std::unique_ptr<Connection>> connection = Connection::Open(*source);
    ASSERT_TRUE(connection) << connection.Err().message;
    // Starts as a success, so a thread that stored no result would fail the check below. The main
    // thread reads it only after the join.
    base::Result<StatementResult> got = StatementResult{};
    std::thread sleeper([&] {
      got = prepared ? (*connection)->RunPrepared("SELECT SLEEP(5)", {})
                     : (*connection)->RunPlain("SELECT SLEEP(5)");
    });
    // Waits until the server shows the statement, so that the kill strikes while it is in progress
    // and not before it was sent.
    const std::string running = WaitForStatement(scratch, "SELECT SLEEP(5)");
    // An EXPECT, because returning from the test here would destroy a joinable std::thread, and
    // that terminates the program.
    EXPECT_NE(running, "") << "the statement never reached the server (prepared " << prepared
                           << ")";
    // With no id there is nothing to kill; the sleep then ends by itself after five seconds, so
    // the join still returns.
    if (!running.empty()) KillAndWait(running);
    sleeper.join();
    ASSERT_FALSE(got) << "statement on a killed connection succeeded (prepared " << prepared << ")";
    EXPECT_TRUE((*connection)->Broken())
        << "after error " << got.Err().code << " " << got.Err().message << " (prepared " << prepared
        << "): not broken";
  }
}

// PoolOn makes a pool on the scratch database with the limits.
std::unique_ptr<ConnectionPool> PoolOn(const ScratchDatabase& scratch, PoolLimits limits) {
  // Builds the pool without an engine around it, so that a test can choose the limits and call
  // Run, Begin and Stop directly.
  base::Result<DataSource> source = ParseDataSource(scratch.Source());
  if (!source) throw std::runtime_error(source.Err().message);
  return std::make_unique<ConnectionPool>(*source, limits);
}

// Signal is a statement the server answers with the error code, as it answers when the code's
// condition arises.
std::string Signal(int code) {
  // The SQLSTATE is the same for every code, so the client can tell the conditions apart only by
  // the number. For ER_DUP_ENTRY the text ends in "MYSQL_ERRNO = 1062".
  return "SIGNAL SQLSTATE 'HY000' SET MYSQL_ERRNO = " + std::to_string(code);
}

// Separates errors after which the connection is useless from errors that concern one statement
// only. A deadlock or an interrupted query leaves the session fit for reuse, so breaking the
// connection there would only cost a new log-in.
TEST(ConnectionTest, ErrorsThatEndTheSessionOrRefuseEveryStatementBreakIt) {
  ScratchDatabase scratch;
  base::Result<DataSource> source = ParseDataSource(scratch.Source());
  ASSERT_TRUE(source);
  const struct {
    const char* name;
    int code;
    bool want_broken;
  } tests[] = {
      {"cluster node not ready", ER_UNKNOWN_COM_ERROR, true},
      {"cluster node failed while replicating", ER_ERROR_DURING_COMMIT, true},
      {"server shutting down", ER_SERVER_SHUTDOWN, true},
      {"connection killed", ER_CONNECTION_KILLED, true},
      {"duplicate key", ER_DUP_ENTRY, false},
      {"deadlock", ER_LOCK_DEADLOCK, false},
      {"query interrupted", ER_QUERY_INTERRUPTED, false},
  };
  for (const auto& test : tests) {
    for (const bool prepared : {false, true}) {
      // Each check gets a new connection, because one broken by an earlier code would report
      // itself broken whatever the next code does.
      base::Result<std::unique_ptr<Connection>> connection = Connection::Open(*source);
      ASSERT_TRUE(connection) << connection.Err().message;
      const base::Result<StatementResult> got =
          prepared ? (*connection)->RunPrepared(Signal(test.code), {})
                   : (*connection)->RunPlain(Signal(test.code));
      ASSERT_FALSE(got) << test.name << ": the signal succeeded";
      EXPECT_EQ(got.Err().code, test.code) << test.name << ": " << got.Err().message;
      EXPECT_EQ((*connection)->Broken(), test.want_broken)
          << test.name << " (prepared " << prepared << "): Broken() = " << (*connection)->Broken()
          << "; want " << test.want_broken;
    }
  }
}

// Repeating a statement is right only if the first attempt cannot have changed anything. The rows
// compare the one refusal that comes before execution with errors after which the outcome is
// unknown or final.
TEST(ConnectionPoolTest, TriesAgainOnlyStatementsThatCertainlyNeverRan) {
  ScratchDatabase scratch;
  const struct {
    const char* name;
    int code;  // the first attempt's error
    int want_attempts;
    std::size_t want_new_connections;
  } tests[] = {
      // A node that is not ready refuses before running anything; the next connection is new,
      // since the refusing one is closed.
      {"cluster node not ready", ER_UNKNOWN_COM_ERROR, 2, 1},
      // The write may have been replicated, or have run, before the error.
      {"cluster node failed while replicating", ER_ERROR_DURING_COMMIT, 1, 0},
      {"connection killed", ER_CONNECTION_KILLED, 1, 0},
      {"duplicate key", ER_DUP_ENTRY, 1, 0},
  };
  for (const auto& test : tests) {
    const std::unique_ptr<ConnectionPool> pool = PoolOn(scratch, {});
    // The statement goes out on a connection reused from the pool, as most do.
    ASSERT_TRUE(pool->Run([](Connection& connection) { return connection.RunPlain("SELECT 1"); }));
    // Taken after the warm-up statement, so the pool's first connection is not counted among the
    // new ones.
    const std::size_t connects_before = scratch.Connections().size();
    int attempts = 0;
    const base::Result<StatementResult> got = pool->Run([&](Connection& connection) {
      // Only the first attempt carries the error. A second attempt sends "SELECT 1" and succeeds,
      // which is why success is expected exactly where more than one attempt is.
      return connection.RunPlain(++attempts == 1 ? Signal(test.code) : "SELECT 1");
    });
    EXPECT_EQ(attempts, test.want_attempts) << test.name << ": attempts";
    EXPECT_EQ(got.Ok(), test.want_attempts > 1)
        << test.name << ": " << (got ? "succeeded" : got.Err().message);
    // An error that breaks the connection does not by itself open another: without a second
    // attempt the count stays at 0.
    EXPECT_EQ(scratch.Connections().size() - connects_before, test.want_new_connections)
        << test.name << ": new connections";
  }
}

TEST(ConnectionPoolTest, DiscardsIdleConnectionTheServerClosed) {
  ScratchDatabase scratch;
  const std::string account =
      scratch.Name() + "/" + scratch.Name() + "/" + ScratchDatabase::kPassword;
  // The second source makes the replacement connection walk the address list again, past the
  // closed port, instead of relying on one address.
  const struct {
    const char* name;
    std::string source;
  } tests[] = {
      {"one address", scratch.Source()},
      {"a closed port, then the server", "tcp:127.0.0.1:" + std::to_string(ClosedPort()) +
                                             ",addr=" + ScratchDatabase::TcpAddress() + "*" +
                                             account},
  };
  for (const auto& test : tests) {
    const std::size_t connects_before = scratch.Connections().size();
    const std::unique_ptr<DatabaseEngine> engine = ScratchDatabase::Open(test.source);
    const base::Result<Rows> id = engine->Query("SELECT CONNECTION_ID()");
    ASSERT_TRUE(id) << test.name << ": " << id.Err().message;
    const std::string connection_id = id->rows.at(0).at(0).value();
    // The connection is killed while it lies idle in the pool, so no statement of a caller is
    // under way.
    KillAndWait(connection_id);

    // The caller must not notice the kill: the pool has to find out that its idle connection is
    // dead and run the query on another.
    const base::Result<Rows> again = engine->Query("SELECT CONNECTION_ID()");
    ASSERT_TRUE(again) << test.name << ": " << again.Err().message;
    EXPECT_NE(again->rows.at(0).at(0).value(), connection_id) << test.name;
    // One connect for the first query and one for the replacement.
    EXPECT_EQ(scratch.Connections().size(), connects_before + 2) << test.name;
  }
}

// A write whose connection dies may or may not have taken effect, so it must be reported as failed
// and not sent twice. A row lock held by the administrator keeps the write waiting long enough to
// be killed in the middle.
TEST(ConnectionPoolTest, WriteWhoseConnectionIsKilledFailsAndIsNotRunAgain) {
  ScratchDatabase scratch;
  RunAsRoot("CREATE TABLE `" + scratch.Name() +
            "`.`counter` (`id` INT PRIMARY KEY, `n` BIGINT NOT NULL) ENGINE=InnoDB");
  RunAsRoot("INSERT INTO `" + scratch.Name() + "`.`counter` VALUES (1, 0)");
  // The same string is sent and searched for in the log, where entries are compared by their full
  // text.
  const std::string kUpdate = "UPDATE counter SET n = n + 1 WHERE id = 1";
  // The write goes out once on its own and once inside a transaction, because both paths must
  // refrain from repeating it.
  const struct {
    const char* name;
    std::function<base::Result<std::uint64_t>(DatabaseEngine&)> write;
  } tests[] = {
      {"a statement", [&](DatabaseEngine& engine) { return engine.Exec(kUpdate); }},
      {"in a transaction",
       [&](DatabaseEngine& engine) -> base::Result<std::uint64_t> {
         Transaction transaction = engine.Begin();
         base::Result<std::uint64_t> changed = transaction.Exec(kUpdate);
         if (!changed) return changed;
         // The commit's error replaces the row count; returning the count regardless would report
         // a change that was never committed.
         if (base::Result<void> committed = transaction.Commit(); !committed) {
           return std::move(committed).Err();
         }
         return changed;
       }},
  };
  for (const auto& test : tests) {
    const std::unique_ptr<DatabaseEngine> engine = ScratchDatabase::Open(scratch.Source());
    // The write goes out on a connection reused from the pool, as most writes do.
    ASSERT_TRUE(engine->Exec("SELECT 1")) << test.name;
    // Counts how often the exact statement was executed according to the server's log. Entries
    // with another command, such as a preparation of the same text, are left out.
    const auto updates = [&] {
      const std::vector<LogEntry> log = scratch.Log();
      return std::count_if(log.begin(), log.end(), [&](const LogEntry& entry) {
        return entry.command == "Execute" && entry.argument == kUpdate;
      });
    };
    const auto updates_before = updates();
    // The administrator holds the row, so the write waits for it until its connection is
    // killed.
    Transaction lock = test_db::RootEngine().Begin();
    // FOR UPDATE locks the row until the administrator's transaction ends, so the lock has to be
    // in place before the writer starts.
    ASSERT_TRUE(
        lock.Query("SELECT n FROM `" + scratch.Name() + "`.`counter` WHERE id = 1 FOR UPDATE"))
        << test.name;
    // Starts as a success, so only a failure stored by the writer satisfies the check after the
    // join.
    base::Result<std::uint64_t> got = 0;
    std::thread writer([&] { got = test.write(*engine); });
    // While it waits for the row lock the server shows the write as "Updating".
    const std::string waiting = WaitForStatement(scratch, "UPDATE counter", "Updating");
    // An EXPECT, because the writer thread is running and has to be joined before the test may
    // return.
    EXPECT_NE(waiting, "") << test.name << ": the write never started waiting for the row";
    if (!waiting.empty()) KillAndWait(waiting);
    // Were the write sent again, it would now find the row free and change it.
    ASSERT_TRUE(lock.Rollback()) << test.name;
    // Joined after the rollback. While the lock was held, a write sent again would wait for the
    // row and keep this join waiting too.
    writer.join();

    ASSERT_FALSE(got) << test.name << ": the killed write succeeded";
    // Depending on the moment of the kill, the client reads the server's kill error or finds the
    // connection gone, so either code is accepted.
    EXPECT_TRUE(IsNetworkFailure(got.Err().code) || got.Err().code == ER_CONNECTION_KILLED)
        << test.name << ": " << got.Err().code << " " << got.Err().message;
    EXPECT_EQ(updates() - updates_before, 1) << test.name << ": times the write was sent";
    const base::Result<Rows> n = test_db::RootEngine().Query("SELECT n FROM `" + scratch.Name() +
                                                             "`.`counter` WHERE id = 1");
    ASSERT_TRUE(n) << n.Err().message;
    // The row still holds 0, so the server undid whatever the killed session had begun.
    EXPECT_EQ(n->rows.at(0).at(0), "0") << test.name << ": the killed write changed the row";
    // The pool dropped the killed connection; the next statement gets a working one.
    EXPECT_TRUE(engine->Exec("SELECT 1")) << test.name << ": statement after the kill";
  }
}

// Eight threads use one engine without any locking of their own. The addition is done by the
// server within a single UPDATE, so the total depends only on each statement running exactly once.
TEST(ConnectionPoolTest, ConcurrentStatementsShareThePool) {
  constexpr int kThreads = 8;
  constexpr int kStatements = 25;
  ScratchDatabase scratch;
  RunAsRoot("CREATE TABLE `" + scratch.Name() + "`.`counter` (`n` BIGINT NOT NULL)");
  RunAsRoot("INSERT INTO `" + scratch.Name() + "`.`counter` VALUES (0)");
  const std::unique_ptr<DatabaseEngine> engine = ScratchDatabase::Open(scratch.Source());

  // The threads only count their failures; the check is left to the main thread after the join.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kStatements; ++i) {
        if (!engine->Exec("UPDATE counter SET n = n + ?", 1)) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(failures, 0);
  const base::Result<Rows> total = engine->Query("SELECT n FROM counter");
  ASSERT_TRUE(total) << total.Err().message;
  // 8 threads with 25 statements each must give 200: a lost statement would lower the total and a
  // repeated one would raise it.
  EXPECT_EQ(total->rows.at(0).at(0), std::to_string(kThreads * kStatements));
}

// WaitUntilWaiting waits until the pool has the number of callers queued.
bool WaitUntilWaiting(ConnectionPool& pool, std::size_t count) {
  // Sleeps 5 ms between looks, about five seconds in all. The number must match exactly, so a
  // queue that is already longer does not count.
  for (int i = 0; i < 1000; ++i) {
    if (pool.WaitingCount() == count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// WaitUntilServerHolds waits until the server has the number of connections of the account.
bool WaitUntilServerHolds(const ScratchDatabase& scratch, std::size_t count) {
  // The server may drop a session a little after the client closes it, so the count is polled.
  // Filtering by account leaves the administrator's own connections out.
  for (int i = 0; i < 500; ++i) {
    base::Result<Rows> held = test_db::RootEngine().Query(
        "SELECT 1 FROM INFORMATION_SCHEMA.PROCESSLIST WHERE USER = ?", scratch.Name());
    if (held && held->rows.size() == count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(ConnectionPoolTest, CapHoldsConcurrentCallersAtItsLimit) {
  constexpr int kCallers = 10;
  ScratchDatabase scratch;
  // Ten callers served two at a time with 50 ms each need about 250 ms, far less than the 30 s
  // limit, so no caller should fail by waiting.
  const std::unique_ptr<ConnectionPool> pool =
      PoolOn(scratch, {.max_open = 2, .wait_timeout = std::chrono::seconds(30), .max_idle = 2});
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i) {
    callers.emplace_back([&] {
      const base::Result<StatementResult> slept = pool->Run([&](Connection& connection) {
        const int now = ++running;
        int most = most_running;
        // Raises the maximum to this thread's count. A failed exchange reloads the current
        // maximum, so the loop ends once this value is stored or another thread has stored one at
        // least as high.
        while (now > most && !most_running.compare_exchange_weak(most, now)) {
        }
        base::Result<StatementResult> result = connection.RunPlain("SELECT SLEEP(0.05)");
        // Lowered while the connection is still lent, so the counter never exceeds the number of
        // connections in use.
        --running;
        return result;
      });
      if (!slept) ++failures;
    });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(failures, 0);
  // Exactly 2: a higher value would break the cap, and a lower one would mean that the callers
  // never overlapped.
  EXPECT_EQ(most_running, 2) << "statements running at once with a cap of 2";
  // Every caller beyond the cap was served by a connection handed on, never by a new one.
  EXPECT_EQ(scratch.Connections().size(), 2u);
  EXPECT_EQ(pool->OpenCount(), 2u);
}

TEST(ConnectionPoolTest, ReleasedConnectionGoesToTheFirstWaiter) {
  ScratchDatabase scratch;
  const std::unique_ptr<ConnectionPool> pool =
      PoolOn(scratch, {.max_open = 1, .wait_timeout = std::chrono::seconds(30), .max_idle = 1});
  // Takes the only connection the cap allows, so each later caller has to queue. It is given back
  // when the block-local object it is moved into is destroyed.
  base::Result<PooledConnection> held = pool->Begin();
  ASSERT_TRUE(held) << held.Err().message;
  std::mutex mutex;
  std::vector<int> served;
  std::vector<std::thread> callers;
  for (int i = 0; i < 3; ++i) {
    callers.emplace_back([&, i] {
      pool->Run([&](Connection&) -> base::Result<int> {
        std::lock_guard lock(mutex);
        served.push_back(i);
        return i;
      });
    });
    // The next caller starts only after this one has queued, which fixes the queue's order as 0,
    // 1, 2. Started together, the threads would queue in whatever order they were scheduled.
    ASSERT_TRUE(WaitUntilWaiting(*pool, static_cast<std::size_t>(i) + 1))
        << "caller " << i << " never queued";
  }
  { const PooledConnection released = std::move(*held); }
  for (std::thread& caller : callers) caller.join();
  // Any other order would mean that a released connection passed over the caller that had waited
  // longest.
  EXPECT_EQ(served, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(scratch.Connections().size(), 1u);
}

TEST(ConnectionPoolTest, BrokenConnectionLeavesItsPlaceToAWaiter) {
  ScratchDatabase scratch;
  const std::unique_ptr<ConnectionPool> pool =
      PoolOn(scratch, {.max_open = 1, .wait_timeout = std::chrono::seconds(30), .max_idle = 1});
  base::Result<PooledConnection> held = pool->Begin();
  ASSERT_TRUE(held) << held.Err().message;
  base::Result<StatementResult> id = (*held)->RunPlain("SELECT CONNECTION_ID()");
  ASSERT_TRUE(id) << id.Err().message;
  std::thread waiter([&] {
    const base::Result<StatementResult> got =
        pool->Run([](Connection& connection) { return connection.RunPlain("SELECT 1"); });
    EXPECT_TRUE(got) << got.Err().message;
  });
  // The waiter must already be queued, since the test is about a place that becomes free while
  // somebody waits for it.
  ASSERT_TRUE(WaitUntilWaiting(*pool, 1));
  KillAndWait(id->rows.rows.at(0).at(0).value());
  // The client learns of the kill only by using the connection; this failing statement is what
  // marks it as broken.
  EXPECT_FALSE((*held)->RunPlain("SELECT 1"));
  ASSERT_TRUE((*held)->Broken());
  { const PooledConnection released = std::move(*held); }
  waiter.join();
  // The broken connection could not be handed on, so a second one was opened for the waiter. Only
  // that one still counts as open, which keeps the pool within its cap of 1.
  EXPECT_EQ(scratch.Connections().size(), 2u);
  EXPECT_EQ(pool->OpenCount(), 1u);
}

TEST(ConnectionPoolTest, WaitAtTheCapIsBounded) {
  ScratchDatabase scratch;
  const std::unique_ptr<ConnectionPool> pool = PoolOn(
      scratch, {.max_open = 1, .wait_timeout = std::chrono::milliseconds(200), .max_idle = 1});
  // Held through the whole wait of the next caller, so that caller can only run out of time.
  base::Result<PooledConnection> held = pool->Begin();
  ASSERT_TRUE(held) << held.Err().message;
  const auto started = std::chrono::steady_clock::now();
  const base::Result<StatementResult> got =
      pool->Run([](Connection& connection) { return connection.RunPlain("SELECT 1"); });
  ASSERT_FALSE(got) << "Run at a full pool succeeded";
  EXPECT_EQ(got.Err().message, "database: no connection free within 200ms");
  // Shows that the caller really waited for the limit and was not turned away at once.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
  EXPECT_EQ(pool->WaitingCount(), 0u);
  // The caller that gave up left the queue: the connection stays free for the next one.
  { const PooledConnection released = std::move(*held); }
  const base::Result<StatementResult> later =
      pool->Run([](Connection& connection) { return connection.RunPlain("SELECT 1"); });
  EXPECT_TRUE(later) << later.Err().message;
  // The later statement ran on the connection just given back, so the expired wait neither cost a
  // connection nor opened one.
  EXPECT_EQ(scratch.Connections().size(), 1u);
}

TEST(ConnectionPoolTest, StopFailsWaitersAndLaterCallersAndClosesConnections) {
  ScratchDatabase scratch;
  // With a wait_timeout of zero the waiters do not run out of time; they must still be queued when
  // Stop is called, so that its error is the one they get.
  const std::unique_ptr<ConnectionPool> pool =
      PoolOn(scratch, {.max_open = 2, .wait_timeout = std::chrono::seconds(0), .max_idle = 2});
  ASSERT_TRUE(pool->Run([](Connection& connection) { return connection.RunPlain("SELECT 1"); }));
  // The first Begin reuses the connection left by the statement above and the second opens
  // another. That fills the cap of 2, so the three threads below have to queue.
  base::Result<PooledConnection> first = pool->Begin();
  base::Result<PooledConnection> second = pool->Begin();
  ASSERT_TRUE(first && second);
  std::vector<std::string> errors(3);
  std::vector<std::thread> waiters;
  for (std::string& error : errors) {
    waiters.emplace_back([&] {
      const base::Result<StatementResult> got =
          pool->Run([](Connection& connection) { return connection.RunPlain("SELECT 1"); });
      // Each thread writes to its own element, so no lock is needed; the elements are read only
      // after the joins.
      error = got ? "succeeded" : got.Err().message;
    });
  }
  // All three must be queued before the stop. A caller arriving later would get the same message
  // without showing that waiting callers are woken.
  ASSERT_TRUE(WaitUntilWaiting(*pool, errors.size()));
  pool->Stop();
  for (std::thread& waiter : waiters) waiter.join();
  for (const std::string& error : errors) {
    EXPECT_EQ(error, "database: the connection pool has stopped");
  }
  // Connections still lent when the pool stopped are closed as they come back.
  { const PooledConnection released = std::move(*first); }
  { const PooledConnection released = std::move(*second); }
  EXPECT_EQ(pool->OpenCount(), 0u);
  const base::Result<StatementResult> later =
      pool->Run([](Connection& connection) { return connection.RunPlain("SELECT 1"); });
  ASSERT_FALSE(later) << "Run after Stop succeeded";
  EXPECT_EQ(later.Err().message, "database: the connection pool has stopped");
  // Still the two opened before the stop: neither the waiters nor the later caller caused a new
  // connect.
  EXPECT_EQ(scratch.Connections().size(), 2u);
  // The server is asked as well, because a count of zero in the pool does not prove that the
  // sessions have ended.
  EXPECT_TRUE(WaitUntilServerHolds(scratch, 0));
}

TEST(ConnectionPoolTest, StopClosesIdleConnections) {
  ScratchDatabase scratch;
  const std::unique_ptr<ConnectionPool> pool = PoolOn(scratch, {});
  // The inner statement runs while the outer call still holds its connection, so the pool needs
  // two, and both are idle afterwards.
  ASSERT_TRUE(pool->Run([&](Connection&) {
    return pool->Run([](Connection& connection) { return connection.RunPlain("SELECT 1"); });
  }));
  // Makes sure that two sessions exist before the stop; otherwise the final count of zero would
  // prove nothing.
  ASSERT_TRUE(WaitUntilServerHolds(scratch, 2)) << "two idle connections";
  pool->Stop();
  EXPECT_EQ(pool->OpenCount(), 0u);
  EXPECT_TRUE(WaitUntilServerHolds(scratch, 0)) << "idle connections left open after Stop";
}

}  // namespace
}  // namespace orm
