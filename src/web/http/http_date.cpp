/*
 * Writes and reads the fixed-width HTTP date in UTC. Writing splits the time with gmtime_r and
 * fills a 29-character template, leaving years that do not fit four digits to fmt. Reading checks
 * the length and separators first, then converts each field by its position, checks the ranges and
 * joins them with timegm. Both directions share the name tables, whose order matches tm_wday and
 * tm_mon.
 */
#include "web/http/http_date.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <iterator>

namespace web {
namespace {

constexpr std::array<std::string_view, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// ParseDigits reads a fixed-width decimal number.
std::optional<int> ParseDigits(std::string_view text) {
  int value = 0;
  for (char c : text) {
    // A sign or space is refused as well, so " 6" is no number.
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

template <std::size_t N>
std::optional<int> IndexOf(const std::array<std::string_view, N>& names, std::string_view name) {
  auto found = std::find(names.begin(), names.end(), name);
  if (found == names.end()) return std::nullopt;
  return static_cast<int>(found - names.begin());
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Months count from 0 as in tm_mon, so month 1 is February: 29 days in 2000, 28 in 1900.
int DaysInMonth(int year, int month) {
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 1 && IsLeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month)];
}

}  // namespace

void AppendHttpDate(std::string& out, std::time_t time) {
  std::tm utc{};
  // The conversion fails when the year does not fit tm_year; the epoch then stands in, so a whole
  // date is still appended.
  if (gmtime_r(&time, &utc) == nullptr) {
    std::time_t epoch = 0;
    gmtime_r(&epoch, &utc);
  }
  int year = utc.tm_year + 1900;
  std::string_view day = kDayNames[static_cast<std::size_t>(utc.tm_wday)];
  std::string_view month = kMonthNames[static_cast<std::size_t>(utc.tm_mon)];
  if (year < 0 || year > 9999) {
    fmt::format_to(std::back_inserter(out), "{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", day,
                   utc.tm_mday, month, year, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return;
  }
  // The usual four-digit years are written digit by digit: this runs for every file served.
  char text[] = "Ddd, dd Mmm yyyy hh:mm:ss GMT";
  auto put = [&text](std::size_t at, int value, int digits) {
    // Digits go in from the right: put(12, 1994, 4) writes 4 at index 15 and ends with 1 at index
    // 12.
    for (int i = digits - 1; i >= 0; --i, value /= 10)
      text[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
  };
  std::copy(day.begin(), day.end(), text);
  put(5, utc.tm_mday, 2);
  std::copy(month.begin(), month.end(), text + 8);
  put(12, year, 4);
  put(17, utc.tm_hour, 2);
  put(20, utc.tm_min, 2);
  put(23, utc.tm_sec, 2);
  // The array's closing NUL is left out.
  out.append(text, sizeof text - 1);
}

std::string FormatHttpDate(std::time_t time) {
  std::string out;
  AppendHttpDate(out, time);
  return out;
}

std::optional<std::time_t> ParseHttpDate(std::string_view text) {
  // "Sun, 06 Nov 1994 08:49:37 GMT": every field has a fixed width and position.
  constexpr std::string_view kShape = "Ddd, 00 Mmm 0000 00:00:00 GMT";
  if (text.size() != kShape.size()) return std::nullopt;
  // These are the separators' positions; the letters and zeros of kShape only mark places and are
  // not compared.
  for (std::size_t i : {3u, 4u, 7u, 11u, 16u, 19u, 22u, 25u}) {
    if (text[i] != kShape[i]) return std::nullopt;
  }
  if (text.substr(26) != "GMT" || !IndexOf(kDayNames, text.substr(0, 3))) return std::nullopt;
  std::optional<int> month = IndexOf(kMonthNames, text.substr(8, 3));
  std::optional<int> day = ParseDigits(text.substr(5, 2));
  std::optional<int> year = ParseDigits(text.substr(12, 4));
  std::optional<int> hour = ParseDigits(text.substr(17, 2));
  std::optional<int> minute = ParseDigits(text.substr(20, 2));
  std::optional<int> second = ParseDigits(text.substr(23, 2));
  if (!month || !day || !year || !hour || !minute || !second) return std::nullopt;
  // The month came from the table, so the index into the day counts stays within 0 to 11. The
  // check must come before timegm, which would turn 31 February into a day in March instead of
  // failing.
  if (*day < 1 || *day > DaysInMonth(*year, *month) || *hour > 23 || *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  std::tm utc{};
  utc.tm_year = *year - 1900;
  utc.tm_mon = *month;
  utc.tm_mday = *day;
  utc.tm_hour = *hour;
  utc.tm_min = *minute;
  utc.tm_sec = *second;
  // timegm takes the fields as UTC, where mktime would apply the local time zone.
  return timegm(&utc);
}

}  // namespace web
