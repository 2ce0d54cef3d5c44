#pragma once

#include <string_view>

namespace logging {

// Panic ends the process after a fatal start-up failure: it writes "panic: ", the message and a
// line feed to standard error, then the call stack, and exits with status 2.
[[noreturn]] void Panic(std::string_view message);

}  // namespace logging
