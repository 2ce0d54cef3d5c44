#pragma once

#include <atomic>
#include <string_view>

namespace web {

// RefusalLog reports connections the server closes at once, one standard-log line per burst:
// the first refusal of a burst is written, later ones go unwritten, and the next connection
// served ends the burst. Any thread may use it.
class RefusalLog {
 public:
  // Refused notes one refused connection and the reason, written when it starts a burst.
  void Refused(std::string_view reason);
  // Served ends the burst, if any.
  void Served() { in_burst_.store(false, std::memory_order_relaxed); }

 private:
  std::atomic<bool> in_burst_{false};
};

}  // namespace web
