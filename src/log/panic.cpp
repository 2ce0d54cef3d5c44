#include "log/panic.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace logging {
namespace {

std::atomic<StackLister> stack_lister{nullptr};

// EndWithReport writes "panic: ", the message, a line feed and the trailer to standard error in
// one write and exits with status 2. _Exit, not exit: other threads may still be running, and
// nothing is closed or destroyed on the way out.
[[noreturn]] void EndWithReport(std::string_view message, std::string_view trailer) {
  std::string report = "panic: ";
  report.append(message);
  report.append("\n");
  report.append(trailer);
  ssize_t ignored = ::write(2, report.data(), report.size());
  (void)ignored;
  std::_Exit(2);
}

}  // namespace

void UsePanicStackLister(StackLister lister) { stack_lister.store(lister); }

// Never inlined, so that the lister's count of frames to leave out holds.
[[gnu::noinline]] void Panic(std::string_view message) {
  StackLister lister = stack_lister.load();
  EndWithReport(message, lister != nullptr ? "\n" + lister() : std::string());
}

void StartupFailure(std::string_view message) { EndWithReport(message, {}); }

}  // namespace logging
