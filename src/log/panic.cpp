#include "log/panic.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace logging {
namespace {

std::atomic<StackLister> stack_lister{nullptr};

}  // namespace

void UsePanicStackLister(StackLister lister) { stack_lister.store(lister); }

// Never inlined, so that the lister's count of frames to leave out holds.
[[gnu::noinline]] void Panic(std::string_view message) {
  std::string report = "panic: ";
  report.append(message);
  report.append("\n");
  if (StackLister lister = stack_lister.load()) {
    report.append("\n");
    report.append(lister());
  }
  ssize_t ignored = ::write(2, report.data(), report.size());
  (void)ignored;
  std::_Exit(2);
}

void StartupFailure(std::string_view message) {
  std::string report = "panic: ";
  report.append(message);
  report.append("\n");
  ssize_t ignored = ::write(2, report.data(), report.size());
  (void)ignored;
  std::_Exit(2);
}

}  // namespace logging
