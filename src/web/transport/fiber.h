#pragma once

#include <boost/asio/spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace web {

// Fiber is the coroutine serving a connection while it has a request to serve (between requests
// the connection waits without one). While a fiber runs, Current() names it, so that
// blocking-style waits deep inside a handler can suspend it instead of the thread. Every place
// that resumes after a suspension calls Resumed() to name its fiber again.
//
// A Fiber object lives on its own fiber's stack, so OnItsStack() can tell whether the code
// asking runs on that fiber: a name left over from a fiber that has since been suspended is
// never taken for the running one.
struct Fiber {
  static constexpr std::size_t kStackSize = 512 << 10;

  explicit Fiber(boost::asio::yield_context& yield_context) : yield(yield_context) { Resumed(); }
  ~Fiber() {
    if (Current() == this) Current() = nullptr;
  }
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  void Resumed() { Current() = this; }

  // SleepOn suspends the fiber until the timer is cancelled or the timeout has passed (negative:
  // no limit). Waits for other events build on it: whoever sees the event cancels the timer.
  void SleepOn(boost::asio::steady_timer& timer, std::chrono::milliseconds timeout) {
    if (timeout.count() < 0) {
      timer.expires_at(boost::asio::steady_timer::time_point::max());
    } else {
      timer.expires_after(timeout);
    }
    boost::system::error_code ended;
    timer.async_wait(yield[ended]);
    Resumed();
  }

  // OnItsStack reports whether the caller runs on this fiber's stack, within the upper half of
  // it (deeper callers are told no, which only costs them a wait that blocks the thread).
  bool OnItsStack() const {
    char probe;
    auto here = reinterpret_cast<std::uintptr_t>(&probe);
    auto top = reinterpret_cast<std::uintptr_t>(this);
    return here < top && top - here < kStackSize / 2;
  }

  static Fiber*& Current() {
    thread_local Fiber* current = nullptr;
    return current;
  }

  boost::asio::yield_context& yield;
};

}  // namespace web
