/*
 * Checks both directions between a TimePoint and SQL DATETIME text: TimeText writes, ParseTimeText
 * reads and gives nullopt for text it refuses. Expected moments are built by At from epoch counts,
 * so neither function is judged by the other's result.
 */
#include "orm/time_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace orm {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

// At is the moment that many seconds and microseconds after the epoch.
TimePoint At(long long secs, long long micros = 0) {
  // The sum is in microseconds, the finer unit, so nothing is rounded: At(1, 250) lies 1000250
  // microseconds after the epoch.
  return TimePoint(seconds(secs) + microseconds(micros));
}

// Moments before the epoch must round down to the earlier day: -1 second is 23:59:59 on 31
// December 1969.
TEST(TimeTextTest, WritesUtcToTheMicrosecond) {
  const struct {
    TimePoint time;
    std::string want;
  } tests[] = {
      {At(0), "1970-01-01 00:00:00.000000"},
      {At(1709211909, 250), "2024-02-29 13:05:09.000250"},
      {At(253402300799, 999999), "9999-12-31 23:59:59.999999"},
      {At(-1), "1969-12-31 23:59:59.000000"},
      {At(-30610224000), "1000-01-01 00:00:00.000000"},
  };
  for (const auto& test : tests) {
    EXPECT_EQ(TimeText(test.time), test.want)
        << "TimeText(" << test.time.time_since_epoch().count() << ") = " << TimeText(test.time)
        << "; want " << test.want;
  }
}

// The fraction is optional but, once its dot is there, needs one to six digits, read as a decimal
// part: ".25" is 250000 microseconds, not 25. Every other part has a fixed width and accepts
// digits only, and the day must exist in its month.
TEST(TimeTextTest, ParsesDatetimeText) {
  const struct {
    std::string text;
    std::optional<TimePoint> want;
  } tests[] = {
      {"1970-01-01 00:00:00", At(0)},
      {"2024-02-29 13:05:09.000250", At(1709211909, 250)},
      {"2024-02-29 13:05:09.25", At(1709211909, 250000)},
      {"2024-02-29 13:05:09.5", At(1709211909, 500000)},
      {"1000-01-01 00:00:00", At(-30610224000)},
      {"2023-02-29 00:00:00", std::nullopt},
      {"2024-13-01 00:00:00", std::nullopt},
      {"2024-01-01 24:00:00", std::nullopt},
      {"2024-01-01 00:60:00", std::nullopt},
      {"2024-01-01", std::nullopt},
      {"2024-01-01 00:00:00.", std::nullopt},
      {"2024-01-01 00:00:00.1234567", std::nullopt},
      {"2024-01-01 00:00:00Z", std::nullopt},
      {"2024-1-01 00:00:00", std::nullopt},
      {"+024-01-01 00:00:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& test : tests) {
    const std::optional<TimePoint> got = ParseTimeText(test.text);
    EXPECT_EQ(got, test.want) << "ParseTimeText(\"" << test.text
                              << "\") = " << (got ? TimeText(*got) : "nullopt") << "; want "
                              << (test.want ? TimeText(*test.want) : "nullopt");
  }
}

}  // namespace
}  // namespace orm
