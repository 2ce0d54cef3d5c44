#include "web/transport/pooled_stack.h"

#include <array>

#include "web/transport/fiber.h"
#include "web/transport/fiber_stack.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace web {
namespace {

// Pool is one thread's stacks that wait for a fiber, the last given back at the end. Stacks
// are all of Fiber::kStackSize, so any headroom may unmap them.
class Pool {
 public:
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() {
    while (count_ > 0) FiberStack(Fiber::kStackSize, 0).deallocate(stacks_[--count_]);
  }

  bool Take(boost::context::stack_context& stack) {
    if (count_ == 0) return false;
    stack = stacks_[--count_];
    return true;
  }

  bool Keep(const boost::context::stack_context& stack) {
    if (count_ == stacks_.size()) return false;
    stacks_[count_++] = stack;
    return true;
  }

  std::size_t Count() const { return count_; }

 private:
  std::array<boost::context::stack_context, PooledStack::kKept> stacks_;
  std::size_t count_ = 0;
};

Pool& ThreadPool() {
  thread_local Pool pool;
  return pool;
}

}  // namespace

boost::context::stack_context PooledStack::allocate() {
  boost::context::stack_context stack;
  if (ThreadPool().Take(stack)) return stack;
  return FiberStack(Fiber::kStackSize, headroom_).allocate();
}

void PooledStack::deallocate(boost::context::stack_context& stack) noexcept {
#if defined(__SANITIZE_ADDRESS__)
  // The ended fiber's last frames never returned: their poisoned red zones must not be taken
  // for the next fiber's.
  ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(stack.sp) - stack.size, stack.size);
#endif
  if (!ThreadPool().Keep(stack)) FiberStack(Fiber::kStackSize, 0).deallocate(stack);
}

std::size_t PooledStack::KeptHere() { return ThreadPool().Count(); }

}  // namespace web
