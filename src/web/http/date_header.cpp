/*
 * Hands out a view of a per-thread string, which the thread's next call in another second
 * overwrites.
 */
#include "web/http/date_header.h"

#include <ctime>
#include <string>

#include "web/http/http_date.h"

namespace web {

std::string_view CurrentDateHeader() {
  thread_local std::time_t cached_second = -1;
  thread_local std::string text;
  std::time_t now = std::time(nullptr);
  if (now != cached_second) {
    text.clear();
    AppendHttpDate(text, now);
    cached_second = now;
  }
  return text;
}

}  // namespace web
