/*
 * Converts between a UTC moment and DATETIME text. Parsing moves one index through the text:
 * ReadNumber and Expect advance it past what they match and return false otherwise, so the chained
 * tests stop at the first mismatch. Ranges are checked only once all the parts are read.
 */
#include "orm/time_text.h"

#include <charconv>
#include <cstdio>

namespace orm {
namespace {

// ReadNumber reads exactly digits decimal digits at text[at...] and moves at past them.
bool ReadNumber(std::string_view text, std::size_t& at, std::size_t digits, int& value) {
  if (text.size() < at + digits) return false;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  // The loop has let only digits through and callers ask for six at most, so the number fits an
  // int and the result needs no check.
  std::from_chars(text.data() + at, text.data() + at + digits, value);
  at += digits;
  return true;
}

bool Expect(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

}  // namespace

std::string TimeText(TimePoint time) {
  using namespace std::chrono;
  // Rounding down, not towards zero, keeps the time of day from being negative before 1970: one
  // microsecond before the epoch gives 1969-12-31 23:59:59.999999.
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:%02ld.%06ld", int{date.year()},
                unsigned{date.month()}, unsigned{date.day()}, long{clock.hours().count()},
                long{clock.minutes().count()}, long{clock.seconds().count()},
                long{clock.subseconds().count()});
  return text;
}

std::optional<TimePoint> ParseTimeText(std::string_view text) {
  using namespace std::chrono;
  std::size_t at = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ReadNumber(text, at, 4, year) || !Expect(text, at, '-') || !ReadNumber(text, at, 2, month) ||
      !Expect(text, at, '-') || !ReadNumber(text, at, 2, day) || !Expect(text, at, ' ') ||
      !ReadNumber(text, at, 2, hour) || !Expect(text, at, ':') ||
      !ReadNumber(text, at, 2, minute) || !Expect(text, at, ':') ||
      !ReadNumber(text, at, 2, second)) {
    return std::nullopt;
  }
  long micros = 0;
  if (at < text.size()) {
    // Counts what follows the point; at is below the size here, so the subtraction cannot wrap.
    const std::size_t digits = text.size() - at - 1;
    int fraction = 0;
    if (!Expect(text, at, '.') || digits == 0 || digits > 6 ||
        !ReadNumber(text, at, digits, fraction)) {
      return std::nullopt;
    }
    micros = fraction;
    // Scales the fraction to microseconds: ".25" reads as 25 with two digits, and four
    // multiplications give 250000.
    for (std::size_t i = digits; i < 6; ++i) micros *= 10;
  }
  const year_month_day date{std::chrono::year{year},
                            std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  // Refuses dates such as 2023-02-29 or month 0 before the sum below, which needs a real date.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return TimePoint(sys_days{date} + hours{hour} + minutes{minute} + seconds{second} +
                   microseconds{micros});
}

}  // namespace orm
