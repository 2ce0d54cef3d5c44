#pragma once

#include <chrono>

#include "base/result.h"
#include "log/log_writer.h"

namespace orm {

// TransactionRetry decides, for one DatabaseEngine::InTransaction call, whether an attempt that
// failed is run again. A deadlock or a cluster's certification failure (ER_LOCK_DEADLOCK, 1213)
// and a lock wait timeout (ER_LOCK_WAIT_TIMEOUT, 1205) leave nothing of the attempt committed,
// so it is run again, up to kMaxRetries times, after a jittered backoff that suspends only the
// calling task. Every other failure ends the call, a connection lost with COMMIT already sent
// among them: that COMMIT may have taken effect. When the call ends after retries, one line on
// the log says how many there were and why.
class TransactionRetry {
 public:
  static constexpr int kMaxRetries = 3;
  // The first wait lies between kFirstBackoff and twice that; each further one doubles.
  static constexpr std::chrono::milliseconds kFirstBackoff{10};

  // The log is the standard log unless told otherwise.
  TransactionRetry();
  explicit TransactionRetry(logging::LogWriter& log) : log_(log) {}

  // Again says whether the attempt that failed with the error is run again; when it is, Again
  // has waited out its backoff first.
  bool Again(const base::Error& error);
  // Finish ends the call, with its failure or nullptr when it succeeded, and writes the line
  // when there were retries.
  void Finish(const base::Error* failure);

 private:
  logging::LogWriter& log_;
  int retries_ = 0;
  // What the last retried attempt failed with.
  base::Error retried_;
};

// IsRetryableInTransaction says whether a transaction that failed with the error code was rolled
// back by the server with nothing committed, so that running it again is safe.
bool IsRetryableInTransaction(int code);

}  // namespace orm
