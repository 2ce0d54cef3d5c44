/*
 * Builds the standard log's time prefix and holds its one instance.
 */
#include "log/standard_log.h"

#include <time.h>

namespace logging {

void StandardLog::AppendPrefix(fmt::memory_buffer& buffer) const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // tm counts years from 1900 and months from 0, hence the additions.
  fmt::format_to(std::back_inserter(buffer), "{:04}/{:02}/{:02} {:02}:{:02}:{:02} ",
                 local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                 local.tm_min, local.tm_sec);
}

StandardLog& StdLog() {
  static StandardLog log;
  return log;
}

}  // namespace logging
