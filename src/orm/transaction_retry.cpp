#include "orm/transaction_retry.h"

#include <mysqld_error.h>

#include <random>
#include <string>

#include "log/standard_log.h"
#include "orm/wake_event.h"

namespace orm {
namespace {

// Backoff is the wait before retry number retry (from 1): kFirstBackoff doubled for each retry
// before it, with up to as much again at random, so that the transactions that collided do not
// collide again in step.
std::chrono::milliseconds Backoff(int retry) {
  thread_local std::minstd_rand random(std::random_device{}());
  const long long base = TransactionRetry::kFirstBackoff.count() << (retry - 1);
  std::uniform_int_distribution<long long> jitter(0, base);
  return std::chrono::milliseconds(base + jitter(random));
}

std::string Retries(int count) {
  return std::to_string(count) + (count == 1 ? " retry" : " retries");
}

}  // namespace

TransactionRetry::TransactionRetry() : log_(logging::StdLog()) {}

bool IsRetryableInTransaction(int code) {
  return code == ER_LOCK_DEADLOCK || code == ER_LOCK_WAIT_TIMEOUT;
}

bool TransactionRetry::Again(const base::Error& error) {
  if (!IsRetryableInTransaction(error.code) || retries_ == kMaxRetries) return false;
  ++retries_;
  retried_ = error;
  // Nothing signals the event: waiting on it is a sleep that, inside a connection's fiber,
  // leaves the thread to the other connections. Without a descriptor to spare the retry
  // goes ahead at once.
  WakeEvent timer;
  if (!timer.Valid()) return true;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + Backoff(retries_);
  // A wait may end early; the loop sees the whole backoff out.
  for (Clock::time_point now = Clock::now(); now < until; now = Clock::now()) {
    timer.Wait(std::chrono::ceil<std::chrono::milliseconds>(until - now));
  }
  return true;
}

void TransactionRetry::Finish(const base::Error* failure) {
  if (retries_ == 0) return;
  if (failure == nullptr) {
    log_.Printf("orm: transaction committed after {}; the last retried error {}: {}",
                Retries(retries_), retried_.code, retried_.message);
  } else {
    log_.Printf("orm: transaction failed after {}: error {}: {}", Retries(retries_), failure->code,
                failure->message);
  }
}

}  // namespace orm
