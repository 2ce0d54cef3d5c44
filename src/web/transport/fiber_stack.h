#pragma once

#include <atomic>
#include <boost/context/stack_context.hpp>
#include <cstddef>

namespace web {

// FiberStack allocates the stacks of fibers (a Boost.Context stack allocator): each stack has an
// inaccessible guard page below it, so that an overflow faults instead of writing over the
// memory next to it, and is handed out only while the process could still map `headroom` bytes
// more. The event loops allocate small blocks for every operation they start and cannot survive
// that failing; a connection refused for want of a stack keeps that room for them.
class FiberStack {
 public:
  // The room a connection's stack leaves.
  static constexpr std::size_t kConnectionHeadroom = 4 << 20;
  // The room the stack of a connection's first request leaves: more, so that when memory runs
  // short new clients are refused while the connections already served still get stacks for
  // their next requests.
  static constexpr std::size_t kFirstRequestHeadroom = kConnectionHeadroom + (8 << 20);

  FiberStack(std::size_t size, std::size_t headroom) : size_(size), headroom_(headroom) {}

  // allocate maps a stack, or throws std::bad_alloc when memory (or the kernel's count of
  // mappings) runs out short of the headroom.
  boost::context::stack_context allocate();
  void deallocate(boost::context::stack_context& stack) noexcept;

  // Mapped is how many stacks of fibers the process holds now.
  static std::size_t Mapped() { return mapped_.load(std::memory_order_relaxed); }

 private:
  static inline std::atomic<std::size_t> mapped_{0};

  std::size_t size_;
  std::size_t headroom_;
};

}  // namespace web
