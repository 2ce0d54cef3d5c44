/*
 * Checks the text form of durations, from zero to both ends of the 64-bit range: the unit chosen,
 * the fraction without trailing zeros, and the sign.
 */
#include "base/duration.h"

#include <gtest/gtest.h>

namespace base {
namespace {

using std::chrono::nanoseconds;

TEST(FormatDuration, Notation) {
  constexpr std::int64_t kUs = 1000, kMs = 1000 * kUs, kS = 1000 * kMs, kM = 60 * kS, kH = 60 * kM;
  // Pairs such as kMs - 1 and kMs straddle a change of unit. INT64_MIN has no positive counterpart
  // in 64 bits, so its last digits are 808 against 807 for INT64_MAX.
  struct {
    std::int64_t ns;
    const char* want;
  } cases[] = {
      {0, "0"},
      {1, "1ns"},
      {850, "850ns"},
      {999, "999ns"},
      {kUs, "1us"},
      {12500, "12.5us"},
      {kMs - 1, "999.999us"},
      {kMs, "1ms"},
      {1234567, "1.234567ms"},
      {kS - 1, "999.999999ms"},
      {kS, "1s"},
      {1500 * kMs, "1.5s"},
      {kS + 1, "1.000000001s"},
      {kM + kS, "1m1s"},
      {2 * kM, "2m0s"},
      {kH, "1h0m0s"},
      {kH + 2 * kM + 3500 * kMs, "1h2m3.5s"},
      {-2500, "-2.5us"},
      {INT64_MIN, "-2562047h47m16.854775808s"},
      {INT64_MAX, "2562047h47m16.854775807s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDuration(nanoseconds(c.ns)), c.want) << "FormatDuration(" << c.ns << "ns)";
  }
}

}  // namespace
}  // namespace base
