/*
 * Reports a fatal error on descriptor 2 with direct writes, then ends the process.
 */
#include "log/panic.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace logging {

void Panic(std::string_view message) {
  std::string report = "panic: ";
  report.append(message);
  report.append("\n\n");
  ssize_t ignored = ::write(2, report.data(), report.size());
  (void)ignored;
  void* frames[64];
  int count = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, count, 2);
  // _Exit runs no atexit handlers and no static destructors.
  std::_Exit(2);
}

}  // namespace logging
