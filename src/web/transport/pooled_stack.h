#pragma once

#include <boost/context/stack_context.hpp>
#include <cstddef>

namespace web {

// PooledStack gives connection fibers their stacks (a Boost.Context stack allocator). A stack
// whose fiber has ended goes back to a pool of the thread it ended on, and the next fiber of
// that thread takes the one given back last: a thread serving thousands of connections then
// runs its fibers on a few stacks that stay in the processor's caches. The pool keeps at most
// kKept stacks a thread and unmaps the others, so stacks are held only by fibers that run and
// by the few a thread kept. New stacks come from FiberStack, under its headroom.
class PooledStack {
 public:
  // How many stacks a thread keeps for its next fibers: more than the fibers a thread has
  // running at once under most loads, so that stacks are rarely mapped and unmapped.
  static constexpr std::size_t kKept = 32;

  explicit PooledStack(std::size_t headroom) : headroom_(headroom) {}

  // allocate takes the thread's last stack given back, or maps one; it throws std::bad_alloc
  // when a stack would leave less than the headroom.
  boost::context::stack_context allocate();
  // deallocate gives the stack back to the thread's pool, or unmaps it when the pool is full.
  void deallocate(boost::context::stack_context& stack) noexcept;

  // KeptHere is how many stacks the calling thread's pool holds.
  static std::size_t KeptHere();

 private:
  std::size_t headroom_;
};

}  // namespace web
