#include "base/duration.h"

#include <charconv>
#include <cstdint>

namespace base {
namespace {

// AppendFraction writes value / 10^digits with up to digits decimals, trailing zeros dropped.
void AppendFraction(std::string& out, std::uint64_t value, int digits) {
  std::uint64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  char whole[20];
  out.append(whole, static_cast<std::size_t>(
                        std::to_chars(whole, whole + sizeof whole, value / scale).ptr - whole));
  std::uint64_t rest = value % scale;
  if (rest == 0) return;
  char decimals[20];
  for (int i = digits - 1; i >= 0; --i) {
    decimals[i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  int length = digits;
  while (length > 0 && decimals[length - 1] == '0') --length;
  out += '.';
  out.append(decimals, static_cast<size_t>(length));
}

}  // namespace

void AppendDuration(std::string& out, std::chrono::nanoseconds duration) {
  std::int64_t signed_ns = duration.count();
  if (signed_ns == 0) {
    out += '0';
    return;
  }
  // The magnitude of the most negative value still fits in an unsigned 64-bit number.
  std::uint64_t ns = signed_ns < 0 ? ~static_cast<std::uint64_t>(signed_ns) + 1
                                   : static_cast<std::uint64_t>(signed_ns);
  if (signed_ns < 0) out += '-';
  constexpr std::uint64_t kMicro = 1000, kMilli = 1000 * kMicro, kSecond = 1000 * kMilli;
  if (ns < kMicro) {
    out += std::to_string(ns);
    out += "ns";
  } else if (ns < kMilli) {
    AppendFraction(out, ns, 3);
    out += "us";
  } else if (ns < kSecond) {
    AppendFraction(out, ns, 6);
    out += "ms";
  } else {
    std::uint64_t seconds = ns / kSecond;
    if (seconds >= 3600) out += std::to_string(seconds / 3600) + "h";
    if (seconds >= 60) out += std::to_string(seconds / 60 % 60) + "m";
    AppendFraction(out, (seconds % 60) * kSecond + ns % kSecond, 9);
    out += 's';
  }
}

std::string FormatDuration(std::chrono::nanoseconds duration) {
  std::string out;
  AppendDuration(out, duration);
  return out;
}

}  // namespace base
