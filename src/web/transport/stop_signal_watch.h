#pragma once

#include <chrono>
#include <functional>

namespace web {

// StopSignalWatch hands SIGTERM and SIGINT to a thread of its own, so that a stop reaches the
// server whatever its serving threads are busy with. While a watch is armed, the first signal
// calls its stop on that thread; when the process has not ended `limit` after the signal (zero:
// no limit), one line goes to the standard log and the process exits with status 1. A second
// signal ends the process at once, as the signal's default action would have; so does a signal
// while no watch is armed. Only one watch is armed at a time.
class StopSignalWatch {
 public:
  // The stop must not wait: it only hands the stop over to the server.
  StopSignalWatch(std::function<void()> stop, std::chrono::steady_clock::duration limit);
  // After the watch goes, a stop already begun keeps its limit.
  ~StopSignalWatch();
  StopSignalWatch(const StopSignalWatch&) = delete;
  StopSignalWatch& operator=(const StopSignalWatch&) = delete;
};

}  // namespace web
