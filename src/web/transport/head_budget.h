#pragma once

#include <atomic>
#include <cstddef>

namespace web {

// HeadBudget bounds the read-buffer memory that connections hold for request heads they have
// not received whole. A buffer up to kAllowance bytes is every connection's own; a larger one
// is held against the budget, and a connection that cannot get what its head needs is refused.
class HeadBudget {
 public:
  // The buffer every connection may hold for a head without asking: room for the heads of
  // real clients, cookies included.
  static constexpr std::size_t kAllowance = 32 << 10;
  // The process's budget: 64 maximal (1 MiB) heads at once, which no real client load comes
  // near, while hundreds of half-sent large heads stay within tens of megabytes.
  static constexpr std::size_t kProcessLimit = 64 << 20;

  explicit HeadBudget(std::size_t limit) : limit_(limit) {}
  HeadBudget(const HeadBudget&) = delete;
  HeadBudget& operator=(const HeadBudget&) = delete;

  // Process is the budget that all connections of the server share.
  static HeadBudget& Process();

  std::size_t Held() const { return held_.load(std::memory_order_relaxed); }

  // Share is what one connection holds of the budget.
  class Share {
   public:
    explicit Share(HeadBudget& budget) : budget_(budget) {}
    ~Share() { Release(); }
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

    // Hold reports whether a head buffer of capacity bytes may be held, and holds it.
    bool Hold(std::size_t capacity);
    // Release gives back what is held, once the head is complete.
    void Release();

   private:
    HeadBudget& budget_;
    std::size_t held_ = 0;
  };

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> held_{0};
};

}  // namespace web
