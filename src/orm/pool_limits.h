#pragma once

#include <chrono>
#include <cstddef>

namespace orm {

// Released connections a pool without a cap keeps idle.
inline constexpr std::size_t kUncappedMaxIdle = 2;

// PoolLimits bound a connection pool: the connections it keeps open at once (lent, idle and
// being opened), how long a caller waits for one at that cap, and how many released
// connections it keeps idle for reuse.
struct PoolLimits {
  // At most this many open connections; 0 for no cap.
  std::size_t max_open = 32;
  // A caller waiting at the cap gives up after this long; zero waits without limit.
  std::chrono::milliseconds wait_timeout = std::chrono::seconds(10);
  // Released connections kept idle, at most.
  std::size_t max_idle = 32;
};

}  // namespace orm
