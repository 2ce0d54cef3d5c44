#pragma once

#include <cstdint>
#include <vector>

namespace web {

// CallStack returns the program counters of the calls active in its caller, innermost first,
// leaving out the caller's own frame and the skip frames below it: with skip 0 the first is
// where the caller was called from. Each is the address of a call instruction (one byte before
// the return address), the address to look up for its source line. At most 128 are returned;
// deeper stacks keep their innermost frames.
std::vector<std::uintptr_t> CallStack(int skip);

}  // namespace web
