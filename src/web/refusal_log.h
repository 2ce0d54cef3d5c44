#pragma once

#include <string_view>

namespace web {

// RefusalLog reports connections the server closes at once, one standard-log line per burst:
// the first refusal of a burst is written, later ones go unwritten, and the next connection
// served ends the burst. Only the accepting fiber uses it.
class RefusalLog {
 public:
  // Refused notes one refused connection and the reason, written when it starts a burst.
  void Refused(std::string_view reason);
  // Served ends the burst, if any.
  void Served() { in_burst_ = false; }

 private:
  bool in_burst_ = false;
};

}  // namespace web
