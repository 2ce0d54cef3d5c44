/*
 * Charges large head buffers to a shared atomic total, adding only the difference as a share
 * grows.
 */
#include "web/transport/head_budget.h"

namespace web {

HeadBudget& HeadBudget::Process() {
  static HeadBudget budget(kProcessLimit);
  return budget;
}

bool HeadBudget::Share::Hold(std::size_t capacity) {
  if (capacity <= kAllowance || capacity <= held_) return true;
  std::size_t more = capacity - held_;
  // Adding before checking keeps two threads from both taking the last room.
  std::size_t before = budget_.held_.fetch_add(more, std::memory_order_relaxed);
  if (before + more > budget_.limit_) {
    budget_.held_.fetch_sub(more, std::memory_order_relaxed);
    return false;
  }
  held_ = capacity;
  return true;
}

void HeadBudget::Share::Release() {
  // A repeated call, such as the destructor's, gives nothing back twice.
  if (held_ == 0) return;
  budget_.held_.fetch_sub(held_, std::memory_order_relaxed);
  held_ = 0;
}

}  // namespace web
