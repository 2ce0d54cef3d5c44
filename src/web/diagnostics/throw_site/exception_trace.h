#pragma once

#include <cstdint>
#include <exception>
#include <vector>

namespace web {

// ThrowSiteOf returns the program counters recorded when the failure was thrown, innermost
// first, the function that threw it first (see CallStack for what each counter is). A rethrown
// exception keeps the counters of its first throw. Empty when nothing was recorded: for an
// exception_ptr made without a throw, or when memory ran out while recording.
//
// The throw-site capture is a library of its own that a program opts into by linking it. It
// defines __cxa_throw, the runtime entry point of a throw expression, records the call stack
// there and hands the throw on to the C++ runtime's own __cxa_throw (or to a sanitizer's, which
// hands it on in turn). Symbols are looked up only when a listing is built. Linking it also
// makes StackListingOf list these frames instead of those active where the listing is made.
std::vector<std::uintptr_t> ThrowSiteOf(const std::exception_ptr& failure);

}  // namespace web
