/*
 * Plays tables of steps against a budget of 128 KiB shared by two connections, checking after each
 * step both the answer and the total held. Hold takes the full size a buffer is to have, not the
 * amount to add; sizes within the allowance cost nothing, while larger ones count whole. A refusal
 * changes nothing, and a share gives back what it held on Release or when destroyed.
 */
#include "web/transport/head_budget.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace web {
namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kAllowance = HeadBudget::kAllowance;

TEST(HeadBudget, HoldsLargeHeadsUpToTheLimit) {
  // Each step: which connection asks to hold a buffer of how many bytes, or gives back (0).
  struct Step {
    std::size_t share;
    // Zero stands for Release in these tables, so Hold(0) is never called.
    std::size_t capacity;
    bool want;  // what Hold reports
    // The total over both shares, not the part of the one that took the step.
    std::size_t want_held;
  };
  struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"within the allowance nothing is held",
       {{0, kAllowance, true, 0}, {1, kAllowance, true, 0}}},
      {"a larger buffer is held whole", {{0, kAllowance + 1, true, kAllowance + 1}}},
      {"growing holds the difference",
       {{0, 64 * kKiB, true, 64 * kKiB}, {0, 96 * kKiB, true, 96 * kKiB}}},
      {"up to the limit exactly",
       {{0, 64 * kKiB, true, 64 * kKiB}, {1, 64 * kKiB, true, 128 * kKiB}}},
      {"beyond the limit is refused and not held",
       {{0, 100 * kKiB, true, 100 * kKiB}, {1, 64 * kKiB, false, 100 * kKiB}}},
      {"a refused share keeps what it held",
       {{0, 64 * kKiB, true, 64 * kKiB},
        {1, 48 * kKiB, true, 112 * kKiB},
        {1, 96 * kKiB, false, 112 * kKiB}}},
      {"a spent budget still grants the allowance",
       {{0, 128 * kKiB, true, 128 * kKiB},
        {1, kAllowance, true, 128 * kKiB},
        {1, kAllowance + 1, false, 128 * kKiB}}},
      {"what is given back can be held again",
       {{0, 128 * kKiB, true, 128 * kKiB}, {0, 0, true, 0}, {1, 128 * kKiB, true, 128 * kKiB}}},
  };
  // In the refused share case, 64 and 48 KiB make 112; growing the 48 to 96 would need 160, over
  // 128, so the total stays at 112.
  for (const auto& c : cases) {
    HeadBudget budget(128 * kKiB);
    std::vector<std::unique_ptr<HeadBudget::Share>> shares;
    for (int i = 0; i < 2; ++i) shares.push_back(std::make_unique<HeadBudget::Share>(budget));
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      // Release reports nothing, so its steps count as granted and their rows want true.
      bool got = true;
      if (step.capacity == 0) {
        shares[step.share]->Release();
      } else {
        got = shares[step.share]->Hold(step.capacity);
      }
      EXPECT_EQ(got, step.want) << c.name << ": step " << i << ": Hold(" << step.capacity << ")";
      EXPECT_EQ(budget.Held(), step.want_held) << c.name << ": step " << i;
    }
    // The shares go while the budget is still alive, so its total can be read afterwards.
    shares.clear();
    EXPECT_EQ(budget.Held(), 0u) << c.name << ": a share that goes away gives back what it held";
  }
}

}  // namespace
}  // namespace web
