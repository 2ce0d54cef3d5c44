/*
 * Formats the current UTC time as an HTTP date, redoing the work only when the calling thread sees
 * a different second.
 */
#include "web/date_header.h"

#include <time.h>

namespace web {

std::string_view CurrentDateHeader() {
  thread_local time_t cached_second = -1;
  thread_local char text[40];
  thread_local size_t length = 0;
  time_t now = ::time(nullptr);
  if (now != cached_second) {
    tm utc{};
    gmtime_r(&now, &utc);
    length = strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    cached_second = now;
  }
  // The view points into this thread's buffer, which a later call may overwrite.
  return std::string_view(text, length);
}

}  // namespace web
