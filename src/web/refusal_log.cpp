/*
 * A flag set by the first refusal silences later ones until Served() clears it.
 */
#include "web/refusal_log.h"

#include "log/standard_log.h"

namespace web {

void RefusalLog::Refused(std::string_view reason) {
  if (in_burst_) return;
  in_burst_ = true;
  logging::StdLog().Printf("http: closing new connections at once: {}", reason);
}

}  // namespace web
