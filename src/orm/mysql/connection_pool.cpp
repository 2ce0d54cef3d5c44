#include "orm/mysql/connection_pool.h"

#include <errmsg.h>
#include <mysqld_error.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "orm/duration.h"
#include "orm/wake_event.h"

namespace orm {

// Waiter is one caller queued at the cap. Whoever gives it its turn, or stops the pool, sets
// the outcome and signals the event under the pool's lock, so the waiter, which reads the
// outcome under the same lock, never destroys the event before it is signalled.
struct ConnectionPool::Waiter {
  WakeEvent event;
  // The thread the caller waits on: a turn given on that same thread is taken there without
  // waking another thread.
  const std::thread::id thread = std::this_thread::get_id();
  // How many turns have gone to callers queued behind this one.
  int passed = 0;
  bool turn = false;
  bool stopped = false;
  // The released connection handed over with the turn; none when the turn is a free place.
  std::unique_ptr<Connection> connection;
};

namespace {

base::Error StoppedError() { return base::Error{"database: the connection pool has stopped"}; }

DataSource WithLimitsOnTheWire(DataSource source, const PoolLimits& limits) {
  if (!source.read_timeout) source.read_timeout = limits.read_timeout;
  if (!source.write_timeout) source.write_timeout = limits.write_timeout;
  return source;
}

}  // namespace

ConnectionPool::ConnectionPool(DataSource source, PoolLimits limits)
    : source_(WithLimitsOnTheWire(std::move(source), limits)),
      limits_(limits),
      further_lifetime_(FallbackLifetime(limits)),
      order_(source_, further_lifetime_) {}

PooledConnection::~PooledConnection() {
  if (connection_) pool_->Release(std::move(connection_));
}

bool ConnectionPool::NeverRan(const PooledConnection& lease, int code) {
  return (lease.Reused() && code == CR_SERVER_GONE_ERROR) || code == ER_UNKNOWN_COM_ERROR;
}

base::Result<PooledConnection> ConnectionPool::Acquire() {
  std::unique_ptr<Connection> connection;
  {
    std::unique_lock lock(mutex_);
    if (stopped_) return StoppedError();
    // While callers wait no connection is idle, so taking one never jumps the queue.
    if (!idle_.empty()) {
      connection = std::move(idle_.back());
      idle_.pop_back();
    } else if (limits_.max_open == 0 || open_ < limits_.max_open) {
      ++open_;
    } else {
      base::Result<std::unique_ptr<Connection>> turn = AwaitTurn(lock);
      if (!turn) return turn.Err();
      connection = std::move(turn).Value();
    }
  }
  // A connection the server closed while it was idle, or past its lifetime, or on a node that
  // stopped serving, is dropped; this caller keeps its place and takes the next idle
  // connection, or opens one. Closing talks to the server, so it happens outside the lock.
  const Connection::Clock::time_point now = Connection::Clock::now();
  while (connection && !FitToLend(*connection, now)) {
    // Declared before the lock, so the connections are closed after it is let go.
    std::vector<std::unique_ptr<Connection>> closing;
    const bool node_failed = connection->NodeFailed();
    if (node_failed) order_.Demote(connection->Address(), now);
    std::lock_guard lock(mutex_);
    if (node_failed) CloseIdleAt(connection->Address(), closing);
    closing.push_back(std::move(connection));
    if (idle_.empty()) break;
    connection = std::move(idle_.back());
    idle_.pop_back();
    FreePlace();
  }
  if (connection) return PooledConnection(*this, std::move(connection), true);
  base::Result<std::unique_ptr<Connection>> opened = Connection::Open(source_, &order_);
  if (!opened) {
    std::lock_guard lock(mutex_);
    FreePlace();
    return opened.Err();
  }
  return PooledConnection(*this, std::move(opened).Value(), false);
}

base::Result<std::unique_ptr<Connection>> ConnectionPool::AwaitTurn(
    std::unique_lock<base::FutexLock>& lock) {
  Waiter waiter;
  if (!waiter.event.Valid()) {
    return base::Error{"database: cannot wait for a connection: " +
                       std::generic_category().message(errno)};
  }
  waiters_.push_back(&waiter);
  using Clock = std::chrono::steady_clock;
  const bool bounded = limits_.wait_timeout.count() > 0;
  const Clock::time_point deadline = Clock::now() + limits_.wait_timeout;
  while (!waiter.turn && !waiter.stopped) {
    std::chrono::milliseconds left(-1);
    if (bounded) {
      left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
    }
    lock.unlock();
    waiter.event.Wait(left);
    lock.lock();
  }
  if (waiter.turn) return std::move(waiter.connection);
  if (waiter.stopped) return StoppedError();
  waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
  return base::Error{"database: no connection free within " + DurationText(limits_.wait_timeout)};
}

bool ConnectionPool::FitToLend(Connection& connection, Connection::Clock::time_point now) const {
  if (!connection.Alive()) return false;
  const Connection::Clock::duration age = now - connection.OpenedAt();
  if (limits_.max_lifetime.count() > 0 && age >= limits_.max_lifetime) return false;
  if (connection.OnFurtherAddress() && age >= further_lifetime_) return false;
  return connection.StillReady(now);
}

void ConnectionPool::Release(std::unique_ptr<Connection> connection) {
  // Declared before the lock, so connections being closed are closed after it is let go.
  std::vector<std::unique_ptr<Connection>> closing;
  if (connection->NodeFailed()) order_.Demote(connection->Address(), Connection::Clock::now());
  std::lock_guard lock(mutex_);
  if (connection->Broken() || stopped_) {
    if (connection->NodeFailed()) CloseIdleAt(connection->Address(), closing);
    closing.push_back(std::move(connection));
    FreePlace();
  } else if (!waiters_.empty()) {
    GiveTurn(std::move(connection));
  } else if (idle_.size() < limits_.max_idle) {
    idle_.push_back(std::move(connection));
  } else {
    closing.push_back(std::move(connection));
    --open_;
  }
}

void ConnectionPool::CloseIdleAt(const std::string& address,
                                 std::vector<std::unique_ptr<Connection>>& closing) {
  const auto at_address = std::stable_partition(
      idle_.begin(), idle_.end(), [&](const auto& idle) { return idle->Address() != address; });
  for (auto it = at_address; it != idle_.end(); ++it) {
    closing.push_back(std::move(*it));
    --open_;
  }
  idle_.erase(at_address, idle_.end());
}

void ConnectionPool::FreePlace() {
  if (waiters_.empty()) {
    --open_;
  } else {
    GiveTurn(nullptr);
  }
}

void ConnectionPool::GiveTurn(std::unique_ptr<Connection> connection) {
  const auto next = NextTurn();
  for (auto ahead = waiters_.begin(); ahead != next; ++ahead) ++(*ahead)->passed;
  Waiter* waiter = *next;
  waiters_.erase(next);
  waiter->connection = std::move(connection);
  waiter->turn = true;
  waiter->event.Signal();
}

std::deque<ConnectionPool::Waiter*>::iterator ConnectionPool::NextTurn() {
  const std::thread::id here = std::this_thread::get_id();
  const auto scanned =
      waiters_.begin() + static_cast<std::ptrdiff_t>(std::min(waiters_.size(), kTurnScan));
  for (auto waiter = waiters_.begin(); waiter != scanned; ++waiter) {
    if ((*waiter)->thread == here) return waiter;
    if ((*waiter)->passed >= kMaxPassed) break;
  }
  return waiters_.begin();
}

void ConnectionPool::Stop() {
  std::vector<std::unique_ptr<Connection>> closing;
  std::lock_guard lock(mutex_);
  stopped_ = true;
  closing.swap(idle_);
  open_ -= closing.size();
  for (Waiter* waiter : waiters_) {
    waiter->stopped = true;
    waiter->event.Signal();
  }
  waiters_.clear();
}

std::size_t ConnectionPool::OpenCount() {
  std::lock_guard lock(mutex_);
  return open_;
}

std::size_t ConnectionPool::WaitingCount() {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

base::Result<PooledConnection> ConnectionPool::Begin() {
  return WithRetries([](PooledConnection& lease) -> base::Result<PooledConnection> {
    base::Result<StatementResult> started = lease->RunPlain("START TRANSACTION");
    if (!started) return started.Err();
    return std::move(lease);
  });
}

}  // namespace orm
