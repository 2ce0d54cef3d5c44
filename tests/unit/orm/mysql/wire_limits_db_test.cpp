// Limits on the wire and on a connection's life, against the private MariaDB through a proxy
// that can freeze (hold every byte, as a stopped node does) or go down.
#include <gtest/gtest.h>
#include <mysqld_error.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "orm/duration.h"
#include "orm/mysql/connection_pool.h"
#include "support/tcp_proxy.h"
#include "unit/orm/scratch_database.h"

namespace orm {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test_db::LogEntry;
using test_db::ScratchDatabase;
using testing_support::TcpProxy;
using Clock = std::chrono::steady_clock;

// A limit of one second fails within this, however the client rounds and polls.
constexpr milliseconds kOneSecondAndSlack{3500};

std::string Account(const ScratchDatabase& scratch) {
  return scratch.Name() + "/" + scratch.Name() + "/" + ScratchDatabase::kPassword;
}

std::unique_ptr<ConnectionPool> Pool(const std::string& source_text, PoolLimits limits) {
  base::Result<DataSource> source = ParseDataSource(source_text);
  if (!source) throw std::runtime_error(source.Err().message);
  return std::make_unique<ConnectionPool>(*source, limits);
}

// ProxyFirst is a pool whose data source lists the proxy, then the server itself.
std::unique_ptr<ConnectionPool> ProxyFirst(const TcpProxy& proxy, const ScratchDatabase& scratch,
                                           PoolLimits limits) {
  return Pool(
      "tcp:" + proxy.Address() + ",addr=" + ScratchDatabase::TcpAddress() + "*" + Account(scratch),
      limits);
}

base::Result<StatementResult> Select(ConnectionPool& pool, const std::string& sql = "SELECT 1") {
  return pool.Run([&](Connection& connection) { return connection.RunPlain(sql); });
}

// Timed is a result with the time it took.
template <class Result>
struct Timed {
  Result result;
  Clock::duration took;
};

template <class Call>
auto Time(Call&& call) -> Timed<decltype(call())> {
  const Clock::time_point start = Clock::now();
  auto result = call();
  return {std::move(result), Clock::now() - start};
}

TEST(WireLimitsTest, FrozenServerFailsTheStatementWithinTheReadLimit) {
  ScratchDatabase scratch;
  const struct {
    const char* name;
    std::string options;
    seconds pool_read_timeout;
  } tests[] = {
      {"the pool's limit", "", seconds(1)},
      {"the data source's limit wins", ",readTimeout=1s", seconds(60)},
      {"rounded up to a second", ",readTimeout=300ms", seconds(0)},
  };
  for (const auto& test : tests) {
    TcpProxy proxy(ScratchDatabase::TcpAddress());
    const std::unique_ptr<ConnectionPool> pool =
        Pool("tcp:" + proxy.Address() + test.options + "*" + Account(scratch),
             {.read_timeout = test.pool_read_timeout});
    ASSERT_TRUE(Select(*pool)) << test.name;

    proxy.Freeze();
    // The pooled connection's statement, then a new connection's handshake, run out of time.
    const struct {
      const char* what;
      std::string want_message;
    } rounds[] = {
        {"statement", "orm: the server at " + proxy.Address() + " sent nothing for 1s"},
        {"handshake",
         "orm: the server at " + proxy.Address() + " sent nothing for 1s of the handshake"},
    };
    for (const auto& round : rounds) {
      const auto got = Time([&] { return Select(*pool); });
      ASSERT_FALSE(got.result) << test.name << ", " << round.what << ": succeeded while frozen";
      EXPECT_EQ(got.result.Err().code, ER_NET_READ_INTERRUPTED)
          << test.name << ", " << round.what << ": " << got.result.Err().message;
      EXPECT_EQ(got.result.Err().message, round.want_message) << test.name << ", " << round.what;
      // One wait, never one per attempt.
      EXPECT_LT(got.took, kOneSecondAndSlack) << test.name << ", " << round.what;
      EXPECT_EQ(pool->OpenCount(), 0u) << test.name << ", " << round.what << ": kept";
    }

    proxy.Thaw();
    const base::Result<StatementResult> after = Select(*pool);
    EXPECT_TRUE(after) << test.name << ": after the thaw: " << after.Err().message;
  }
}

TEST(WireLimitsTest, ServerThatTakesNothingFailsTheStatementWithinTheWriteLimit) {
  ScratchDatabase scratch;
  TcpProxy proxy(ScratchDatabase::TcpAddress());
  const std::unique_ptr<ConnectionPool> pool =
      Pool("tcp:" + proxy.Address() + ",writeTimeout=1s*" + Account(scratch), {});
  ASSERT_TRUE(Select(*pool));
  proxy.Freeze();
  // More than the sockets between client and proxy hold.
  const std::string big = "SELECT LENGTH('" + std::string(64 << 20, 'x') + "')";
  const auto got = Time([&] { return Select(*pool, big); });
  ASSERT_FALSE(got.result) << "a 64 MiB statement went out to a frozen server";
  EXPECT_EQ(got.result.Err().code, ER_NET_WRITE_INTERRUPTED) << got.result.Err().message;
  EXPECT_EQ(got.result.Err().message,
            "orm: the server at " + proxy.Address() + " took nothing for 1s");
  EXPECT_LT(got.took, kOneSecondAndSlack);
  EXPECT_EQ(pool->OpenCount(), 0u);
}

// FullListener listens with a full accept queue, so the kernel drops every further SYN, as a
// network that drops packets does: a connect to it waits for the system's retransmissions.
class FullListener {
 public:
  FullListener() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(listener_, 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    for (int& filler : fillers_) {
      filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      ::connect(filler, reinterpret_cast<sockaddr*>(&address), length);
    }
    std::this_thread::sleep_for(milliseconds(100));
  }
  ~FullListener() {
    for (const int filler : fillers_) ::close(filler);
    ::close(listener_);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int listener_ = -1;
  int port_ = 0;
  int fillers_[3] = {};
};

TEST(WireLimitsTest, ConnectThatGetsNoAnswerEndsAtTheWriteLimit) {
  FullListener listener;
  const std::unique_ptr<ConnectionPool> pool =
      Pool("tcp:" + listener.Address() + ",writeTimeout=1s*d/u/p", {});
  const auto got = Time([&] { return Select(*pool); });
  ASSERT_FALSE(got.result) << "connected through a full accept queue";
  EXPECT_EQ(got.result.Err().code, ER_NET_WRITE_INTERRUPTED) << got.result.Err().message;
  EXPECT_EQ(got.result.Err().message,
            "orm: connecting to " + listener.Address() + " took longer than 1s");
  EXPECT_LT(got.took, kOneSecondAndSlack);
}

// With a frozen first address, one statement pays the limit; the pool drops the frozen node's
// other idle connections and the next statements go to the next address at once.
TEST(WireLimitsTest, FrozenAddressGoesToTheBackAndTakesItsIdleConnectionsAlong) {
  ScratchDatabase scratch;
  TcpProxy proxy(ScratchDatabase::TcpAddress());
  const std::unique_ptr<ConnectionPool> pool =
      ProxyFirst(proxy, scratch, {.read_timeout = seconds(1)});
  {
    // Two connections at once, both through the proxy, both idle afterwards.
    base::Result<PooledConnection> first = pool->Begin();
    base::Result<PooledConnection> second = pool->Begin();
    ASSERT_TRUE(first && second);
    ASSERT_TRUE((*first)->RunPlain("COMMIT") && (*second)->RunPlain("COMMIT"));
  }
  ASSERT_EQ(proxy.Accepted(), 2);
  ASSERT_EQ(pool->OpenCount(), 2u);

  proxy.Freeze();
  const auto frozen = Time([&] { return Select(*pool); });
  EXPECT_EQ(frozen.result.Err().code, ER_NET_READ_INTERRUPTED) << frozen.result.Err().message;
  EXPECT_EQ(pool->OpenCount(), 0u) << "a connection to the frozen node was kept";
  for (int i = 0; i < 3; ++i) {
    const auto next = Time([&] { return Select(*pool); });
    EXPECT_TRUE(next.result) << i << ": " << next.result.Err().message;
    EXPECT_LT(next.took, milliseconds(500)) << i << ": waited on the frozen node again";
  }
  EXPECT_EQ(proxy.Accepted(), 2) << "a new connection tried the frozen node first";
  proxy.Thaw();
}

// A connection opened on a further address lives a tenth of the maximum lifetime, so once the
// first address is back the pool returns to it; past the maximum lifetime, any connection is
// replaced.
TEST(ConnectionLifetimeTest, FallbackConnectionsRetireSoonAndThePoolReturnsToTheFirstAddress) {
  ScratchDatabase scratch;
  TcpProxy proxy(ScratchDatabase::TcpAddress());
  const std::unique_ptr<ConnectionPool> pool =
      ProxyFirst(proxy, scratch, {.max_lifetime = seconds(10)});
  ASSERT_EQ(FallbackLifetime({.max_lifetime = seconds(10)}), seconds(1));

  proxy.Down();
  ASSERT_TRUE(Select(*pool));
  proxy.Up();
  // Within its lifetime, the fallback connection is reused.
  ASSERT_TRUE(Select(*pool));
  EXPECT_EQ(proxy.Accepted(), 0);
  EXPECT_EQ(scratch.Connections().size(), 1u);

  std::this_thread::sleep_for(milliseconds(1100));
  ASSERT_TRUE(Select(*pool));
  EXPECT_EQ(proxy.Accepted(), 1) << "the pool stayed on the fallback address";
  // On the first address a connection lives the whole lifetime.
  std::this_thread::sleep_for(milliseconds(1100));
  ASSERT_TRUE(Select(*pool));
  EXPECT_EQ(proxy.Accepted(), 1);
  EXPECT_EQ(scratch.Connections().size(), 2u);
}

TEST(ConnectionLifetimeTest, ConnectionPastTheMaximumLifetimeIsReplaced) {
  ScratchDatabase scratch;
  const struct {
    const char* name;
    seconds max_lifetime;
    std::size_t want_connections;
  } tests[] = {
      {"one second", seconds(1), 2},
      {"no limit", seconds(0), 1},
  };
  for (const auto& test : tests) {
    const std::size_t before = scratch.Connections().size();
    const std::unique_ptr<ConnectionPool> pool =
        Pool(scratch.Source(), {.max_lifetime = test.max_lifetime});
    ASSERT_TRUE(Select(*pool));
    std::this_thread::sleep_for(milliseconds(1100));
    ASSERT_TRUE(Select(*pool));
    EXPECT_EQ(scratch.Connections().size() - before, test.want_connections) << test.name;
  }
}

// On a server without cluster replication, neither the readiness check of a lent connection
// nor the syncWait option sends anything.
TEST(ClusterOptionsTest, PlainServerGetsNoClusterStatements) {
  ScratchDatabase scratch;
  const std::unique_ptr<ConnectionPool> pool =
      Pool("unix:" + ScratchDatabase::SocketAddress() + ",syncWait=1*" + Account(scratch), {});
  const Clock::time_point until =
      Clock::now() + Connection::kReadyCheckInterval + milliseconds(300);
  int statements = 0;
  while (Clock::now() < until) {
    ASSERT_TRUE(Select(*pool));
    ++statements;
    std::this_thread::sleep_for(milliseconds(100));
  }
  EXPECT_EQ(scratch.Connections().size(), 1u);
  const std::vector<LogEntry> log = scratch.Log(true);
  std::vector<LogEntry> want(std::begin(ScratchDatabase::kOpening),
                             std::end(ScratchDatabase::kOpening));
  want.insert(want.end(), static_cast<std::size_t>(statements), LogEntry{"Query", "SELECT 1"});
  EXPECT_EQ(log, want);
}

}  // namespace
}  // namespace orm
