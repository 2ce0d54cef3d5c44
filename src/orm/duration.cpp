/*
 * Reads duration text into nanoseconds and writes limits back as short text. Parsing works from
 * the front of a view: the helpers strip the digits they read, and each turn of the loop takes one
 * number with its unit, converts it to nanoseconds and adds it to an unsigned total. The sign is
 * set aside first and applied at the end, and the untouched text is kept for the error messages.
 */
#include "orm/duration.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace orm {
namespace {

// Magnitudes are accumulated unsigned so that the most negative duration, whose magnitude is
// one more than the largest positive one, can still be read.
constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 63;

// Sizes are in nanoseconds. None may be 0, which ParseDuration takes to mean that no name matched.
constexpr std::array<std::pair<std::string_view, std::uint64_t>, 6> kUnits = {{
    {"ns", 1},
    {"us", 1'000},
    {"ms", 1'000'000},
    {"s", 1'000'000'000},
    {"m", 60'000'000'000},
    {"h", 3'600'000'000'000},
}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

base::Error Invalid(std::string_view text) {
  return base::Error{"time: invalid duration " + std::string(text)};
}

// LeadingInt consumes the digits at the front of text; false when the number overflows.
bool LeadingInt(std::string_view& text, std::uint64_t& value) {
  std::size_t i = 0;
  value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    // Checked before the multiplication, so that value * 10 plus a digit reaches at most 2^63 + 1,
    // which still fits 64 bits for the check below.
    if (value > kMaxMagnitude / 10) return false;
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (value > kMaxMagnitude) return false;
  }
  text.remove_prefix(i);
  return true;
}

// LeadingFraction consumes the digits of a fraction; digits beyond what the value can hold are
// consumed but no longer change it. The fraction is value / scale.
void LeadingFraction(std::string_view& text, std::uint64_t& value, double& scale) {
  std::size_t i = 0;
  value = 0;
  scale = 1;
  bool overflow = false;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    // Stopping here instead would leave the surplus digits in text, where the caller expects the
    // unit.
    if (overflow) continue;
    if (value > (kMaxMagnitude - 1) / 10) {
      overflow = true;
      continue;
    }
    const std::uint64_t next = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (next > kMaxMagnitude) {
      overflow = true;
      continue;
    }
    value = next;
    // Grows only with digits that were kept: ".25" ends as value 25 and scale 100.
    scale *= 10;
  }
  text.remove_prefix(i);
}

}  // namespace

base::Result<std::chrono::nanoseconds> ParseDuration(std::string_view text) {
  const std::string_view original = text;
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // The sign is already gone, so "-0" and "+0" are zero too; "00" goes on and fails for its
  // missing unit.
  if (text == "0") return std::chrono::nanoseconds(0);
  if (text.empty()) return Invalid(original);

  std::uint64_t total = 0;
  while (!text.empty()) {
    if (!(text[0] == '.' || IsDigit(text[0]))) return Invalid(original);

    const std::size_t before_int = text.size();
    std::uint64_t whole = 0;
    if (!LeadingInt(text, whole)) return Invalid(original);
    // Comparing lengths tells a written 0 from no digits at all: "1.s" and ".5s" pass, ".s" does
    // not.
    const bool has_int = text.size() != before_int;

    std::uint64_t fraction = 0;
    double scale = 1;
    bool has_fraction = false;
    if (!text.empty() && text[0] == '.') {
      text.remove_prefix(1);
      const std::size_t before_fraction = text.size();
      LeadingFraction(text, fraction, scale);
      has_fraction = text.size() != before_fraction;
    }
    if (!has_int && !has_fraction) return Invalid(original);

    std::size_t unit_length = 0;
    // The unit runs up to the next digit or dot, so "1m30s" gives "m" here and leaves "30s" for
    // the next turn.
    while (unit_length < text.size() && text[unit_length] != '.' && !IsDigit(text[unit_length])) {
      ++unit_length;
    }
    if (unit_length == 0) {
      return base::Error{"time: missing unit in duration " + std::string(original)};
    }
    const std::string_view unit_name = text.substr(0, unit_length);
    text.remove_prefix(unit_length);
    std::uint64_t unit = 0;
    for (const auto& [name, size] : kUnits) {
      if (name == unit_name) unit = size;
    }
    if (unit == 0) {
      return base::Error{"time: unknown unit " + std::string(unit_name) + " in duration " +
                         std::string(original)};
    }

    // Dividing the limit keeps the product below from wrapping.
    if (whole > kMaxMagnitude / unit) return Invalid(original);
    whole *= unit;
    // For "2.5s", fraction 5 and scale 10 add 5 * (1e9 / 10) = 500,000,000 to 2,000,000,000. The
    // cast drops what is smaller than a nanosecond.
    if (fraction > 0) {
      whole += static_cast<std::uint64_t>(static_cast<double>(fraction) *
                                          (static_cast<double>(unit) / scale));
      if (whole > kMaxMagnitude) return Invalid(original);
    }
    total += whole;
    if (total > kMaxMagnitude) return Invalid(original);
  }
  // A magnitude of 2^63 becomes the smallest int64 here; the next line refuses it for a positive
  // duration.
  if (negative) return std::chrono::nanoseconds(static_cast<std::int64_t>(0 - total));
  if (total > kMaxMagnitude - 1) return Invalid(original);
  return std::chrono::nanoseconds(static_cast<std::int64_t>(total));
}

std::string DurationText(std::chrono::milliseconds duration) {
  if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + "s";
  return std::to_string(duration.count()) + "ms";
}

}  // namespace orm
