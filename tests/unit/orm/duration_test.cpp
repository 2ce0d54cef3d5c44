/*
 * Runs ParseDuration over two tables of texts, one it must accept and one it must refuse, and
 * compares each result with the wanted nanoseconds or the wanted error text. Both loops wrap the
 * expected side in a Want, so Matches judges either kind and the two Show overloads print got and
 * want in the same form when a row fails. Nothing is shared between rows, so their order does not
 * matter.
 */
#include "orm/duration.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <variant>

namespace orm {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Want is the duration a text gives, or its error text.
using Want = std::variant<nanoseconds, std::string>;

std::string Show(const base::Result<nanoseconds>& got) {
  return got ? std::to_string(got->count()) + "ns" : "error \"" + got.Err().message + "\"";
}

std::string Show(const Want& want) {
  if (const nanoseconds* value = std::get_if<nanoseconds>(&want)) {
    return std::to_string(value->count()) + "ns";
  }
  return "error \"" + std::get<std::string>(want) + "\"";
}

// An outcome of the wrong kind never matches: a wanted value needs a success, and a wanted text
// needs a failure. The state of got is tested first in both branches, so the value is read only
// after a success and the error only after a failure.
bool Matches(const base::Result<nanoseconds>& got, const Want& want) {
  if (const nanoseconds* value = std::get_if<nanoseconds>(&want)) return got && *got == *value;
  return !got && got.Err().message == std::get<std::string>(want);
}

TEST(ParseDurationTest, AcceptsDurationTexts) {
  const struct {
    std::string input;
    nanoseconds want;
  } tests[] = {
      {"0", nanoseconds(0)},
      {"-0", nanoseconds(0)},
      {"+0", nanoseconds(0)},
      {"0s", nanoseconds(0)},
      {"5s", seconds(5)},
      {"1m30s", seconds(90)},
      {"2.5s", milliseconds(2500)},
      {"-1.5h", -minutes(90)},
      {"+3ms", milliseconds(3)},
      {".5s", milliseconds(500)},
      {"5.s", seconds(5)},
      {"1h2m3s4ms5us6ns",
       hours(1) + minutes(2) + seconds(3) + milliseconds(4) + microseconds(5) + nanoseconds(6)},
      {"1.000000001s", seconds(1) + nanoseconds(1)},
      {"0.1234567891s", nanoseconds(123456789)},
      {"9223372036854775807ns", nanoseconds::max()},
      {"-9223372036854775808ns", nanoseconds::min()},
  };
  // The rows pin the edges of the range and of precision. Digits finer than a nanosecond are cut
  // off, so 0.1234567891s, which is 123456789.1ns, gives 123456789. The smallest value is accepted
  // although its magnitude, 9223372036854775808, is one more than the largest positive value.
  for (const auto& test : tests) {
    const base::Result<nanoseconds> got = ParseDuration(test.input);
    EXPECT_TRUE(Matches(got, Want(test.want)))
        << "ParseDuration(\"" << test.input << "\") = " << Show(got) << "; want "
        << Show(Want(test.want));
  }
}

TEST(ParseDurationTest, RefusesOtherTexts) {
  const struct {
    std::string input;
    std::string want;
  } tests[] = {
      {"", "time: invalid duration "},
      {"-", "time: invalid duration -"},
      {"s", "time: invalid duration s"},
      {".s", "time: invalid duration .s"},
      {"x1s", "time: invalid duration x1s"},
      {"1s x", "time: unknown unit s x in duration 1s x"},
      {"true", "time: invalid duration true"},
      {"5", "time: missing unit in duration 5"},
      {"1s5", "time: missing unit in duration 1s5"},
      {"1.5.5s", "time: missing unit in duration 1.5.5s"},
      {"5x", "time: unknown unit x in duration 5x"},
      {"5 s", "time: unknown unit  s in duration 5 s"},
      {"3sec", "time: unknown unit sec in duration 3sec"},
      {"5S", "time: unknown unit S in duration 5S"},
      {"9223372036854775808ns", "time: invalid duration 9223372036854775808ns"},
      {"2562048h", "time: invalid duration 2562048h"},
      {"99999999999999999999s", "time: invalid duration 99999999999999999999s"},
  };
  // Overflow is reported as an invalid duration, not as a unit error. 2562048h is 9223372800
  // seconds, just over the roughly 9223372036.85 seconds that 64-bit nanoseconds can hold.
  for (const auto& test : tests) {
    const base::Result<nanoseconds> got = ParseDuration(test.input);
    EXPECT_TRUE(Matches(got, Want(test.want)))
        << "ParseDuration(\"" << test.input << "\") = " << Show(got) << "; want "
        << Show(Want(test.want));
  }
}

}  // namespace
}  // namespace orm
