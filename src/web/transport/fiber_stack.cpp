#include "web/transport/fiber_stack.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace web {
namespace {

std::size_t PageSize() {
  static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

boost::context::stack_context FiberStack::allocate() {
  const std::size_t page = PageSize();
  const std::size_t mapped = ((size_ + page - 1) / page + 1) * page;  // with the guard page
  // The headroom is mapped with the stack, which proves it is there, and given back at once:
  // one call more than the stack alone needs.
  void* start = ::mmap(nullptr, headroom_ + mapped, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  if (headroom_ > 0) ::munmap(start, headroom_);
  char* guard = static_cast<char*>(start) + headroom_;
  if (::mprotect(guard, page, PROT_NONE) != 0) {
    // Splitting the mapping in two takes one more in the kernel's count: it can run out here.
    ::munmap(guard, mapped);
    throw std::bad_alloc();
  }
  boost::context::stack_context stack;
  stack.size = mapped;
  stack.sp = guard + mapped;
  mapped_.fetch_add(1, std::memory_order_relaxed);
  return stack;
}

void FiberStack::deallocate(boost::context::stack_context& stack) noexcept {
  ::munmap(static_cast<char*>(stack.sp) - stack.size, stack.size);
  mapped_.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace web
