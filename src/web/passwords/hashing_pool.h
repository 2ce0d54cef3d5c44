#pragma once

#include <functional>

namespace web {

// RunHashing runs work, a password hash, and returns when it has finished. Inside a connection's
// fiber the work goes to a small pool of threads of its own and only the fiber waits, so the
// serving thread goes on with its other connections; elsewhere (start-up, tests, a tool) it runs
// on the calling thread. The pool runs at most kHashingThreads works at once, which bounds the
// memory a burst of sign-ins takes; the others queue in order. An exception work throws reaches
// the caller.
void RunHashing(const std::function<void()>& work);

// kHashingThreads is the size of the pool (fewer on a machine with fewer cores).
inline constexpr unsigned kHashingThreads = 4;

}  // namespace web
