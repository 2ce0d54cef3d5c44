#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace orm {

// Released connections a pool without a cap keeps idle.
inline constexpr std::size_t kUncappedMaxIdle = 2;

// PoolLimits bound a connection pool: the connections it keeps open at once (lent, idle and
// being opened), how long a caller waits for one at that cap, how many released connections it
// keeps idle for reuse, how long a statement may wait on the wire, and how long a connection
// lives.
struct PoolLimits {
  // At most this many open connections; 0 for no cap.
  std::size_t max_open = 32;
  // A caller waiting at the cap gives up after this long; zero waits without limit.
  std::chrono::milliseconds wait_timeout = std::chrono::seconds(10);
  // Released connections kept idle, at most.
  std::size_t max_idle = 32;
  // A statement fails when the server sends it nothing for this long, or takes none of what it
  // sends; zero for no limit. A data source's "readTimeout" and "writeTimeout" win over these.
  std::chrono::seconds read_timeout = std::chrono::seconds(30);
  std::chrono::seconds write_timeout = std::chrono::seconds(30);
  // A connection older than this is closed instead of being lent again; zero for no limit.
  std::chrono::seconds max_lifetime = std::chrono::minutes(30);
};

// The longest a connection opened on a further address lives, and how long an address whose
// connection failed goes to the back of the order: a pool that moved on returns to its first
// address soon after that comes back.
inline constexpr std::chrono::seconds kLongestFallbackLifetime{30};

// FallbackLifetime is the lifetime of a connection opened on a further address: a tenth of the
// maximum lifetime, at most kLongestFallbackLifetime, and that when connections live forever.
inline std::chrono::milliseconds FallbackLifetime(const PoolLimits& limits) {
  if (limits.max_lifetime.count() <= 0) return kLongestFallbackLifetime;
  return std::min<std::chrono::milliseconds>(kLongestFallbackLifetime, limits.max_lifetime / 10);
}

}  // namespace orm
