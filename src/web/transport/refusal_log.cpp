/*
 * One atomic exchange both tests and opens a burst, so racing threads log once.
 */
#include "web/transport/refusal_log.h"

#include "log/standard_log.h"

namespace web {

void RefusalLog::Refused(std::string_view reason) {
  if (in_burst_.exchange(true, std::memory_order_relaxed)) return;
  logging::StdLog().Printf("http: closing connections at once: {}", reason);
}

}  // namespace web
