#pragma once

#include <chrono>

namespace web {

// DeadlineAfter is the time a limit ends from now: none (the clock's end) for a zero limit or
// one too long for the clock to count, so that a limit of any size from the configuration
// never wraps round to a deadline already past.
template <class Rep, class Period>
std::chrono::steady_clock::time_point DeadlineAfter(std::chrono::duration<Rep, Period> limit) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point now = Clock::now();
  if (limit <= limit.zero() ||
      limit >= std::chrono::duration_cast<decltype(limit)>(Clock::time_point::max() - now)) {
    return Clock::time_point::max();
  }
  return now + std::chrono::duration_cast<Clock::duration>(limit);
}

}  // namespace web
