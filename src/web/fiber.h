#pragma once

#include <boost/asio/spawn.hpp>

namespace web {

// Fiber is the coroutine serving one connection. While a fiber runs, CurrentFiber() names it, so
// that blocking-style waits deep inside a handler can suspend it instead of the thread. Every
// place that resumes after a suspension calls Resumed() to name its fiber again.
struct Fiber {
  explicit Fiber(boost::asio::yield_context& yield_context) : yield(yield_context) { Resumed(); }
  ~Fiber() {
    if (Current() == this) Current() = nullptr;
  }
  Fiber(const Fiber&) = delete;
  Fiber& operator=(const Fiber&) = delete;

  void Resumed() { Current() = this; }

  static Fiber*& Current() {
    thread_local Fiber* current = nullptr;
    return current;
  }

  boost::asio::yield_context& yield;
};

}  // namespace web
