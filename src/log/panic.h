#pragma once

#include <string>
#include <string_view>

namespace logging {

// StackLister gives the listing of the calls active where it is called, leaving out its own
// frame and its caller's: called from Panic, it lists from where Panic was called outward.
using StackLister = std::string (*)();

// UsePanicStackLister makes Panic write the call stack with the lister. The start-up sequence
// installs the server's stack listing before anything can panic, so that both the panic exit and
// the failure reports list frames one way; this library itself knows no way to list them.
void UsePanicStackLister(StackLister lister);

// Panic ends the process after a fatal start-up failure: it writes "panic: ", the message and a
// line feed to standard error, then, when a lister is installed, an empty line and the call
// stack, and exits with status 2.
[[noreturn]] void Panic(std::string_view message);

// StartupFailure ends the process after an expected start-up failure whose message says all
// there is to say (a site's template or registration that does not hold up, file:line and the
// reason): "panic: ", the message and a line feed on standard error, no call stack, exit status 2.
[[noreturn]] void StartupFailure(std::string_view message);

}  // namespace logging
