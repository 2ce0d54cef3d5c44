#pragma once

#include <atomic>
#include <string_view>

namespace web {

// RefusalLog reports connections the server closes at once, one standard-log line per burst:
// the first refusal of a burst is written, later ones go unwritten, and the next connection
// served ends the burst. Any thread may use it.
class RefusalLog {
 public:
  // The reason for a connection closed for want of memory.
  static constexpr std::string_view kNoMemory = "out of memory for another connection";

  // Refused notes one refused connection and the reason, written when it starts a burst.
  void Refused(std::string_view reason);
  // Served ends the burst, if any. It writes only then: every thread calls it for every
  // connection it serves, and a write each time would keep moving the flag between caches.
  void Served() {
    if (in_burst_.load(std::memory_order_relaxed))
      in_burst_.store(false, std::memory_order_relaxed);
  }

 private:
  std::atomic<bool> in_burst_{false};
};

}  // namespace web
