#include "base/duration.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace base {
namespace {

// PutNumber writes the number at out and returns the end of what it wrote; so do the others.
char* PutNumber(char* out, std::uint64_t value) { return std::to_chars(out, out + 20, value).ptr; }

char* PutText(char* out, std::string_view text) { return std::copy(text.begin(), text.end(), out); }

// PutFraction writes value / 10^digits with up to digits decimals, trailing zeros dropped.
char* PutFraction(char* out, std::uint64_t value, int digits) {
  std::uint64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  out = PutNumber(out, value / scale);
  std::uint64_t rest = value % scale;
  if (rest == 0) return out;
  char decimals[20];
  for (int i = digits - 1; i >= 0; --i) {
    decimals[i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  int length = digits;
  while (length > 0 && decimals[length - 1] == '0') --length;
  *out++ = '.';
  return std::copy(decimals, decimals + length, out);
}

}  // namespace

void AppendDuration(std::string& out, std::chrono::nanoseconds duration) {
  std::int64_t signed_ns = duration.count();
  if (signed_ns == 0) {
    out += '0';
    return;
  }
  // Gathered on the stack and appended at once: a log line's elapsed time is formatted for
  // every request. The longest, "-2562047h47m16.854775808s", is 25 bytes.
  char text[48];
  char* end = text;
  // The magnitude of the most negative value still fits in an unsigned 64-bit number.
  std::uint64_t ns = signed_ns < 0 ? ~static_cast<std::uint64_t>(signed_ns) + 1
                                   : static_cast<std::uint64_t>(signed_ns);
  if (signed_ns < 0) *end++ = '-';
  constexpr std::uint64_t kMicro = 1000, kMilli = 1000 * kMicro, kSecond = 1000 * kMilli;
  if (ns < kMicro) {
    end = PutText(PutNumber(end, ns), "ns");
  } else if (ns < kMilli) {
    end = PutText(PutFraction(end, ns, 3), "us");
  } else if (ns < kSecond) {
    end = PutText(PutFraction(end, ns, 6), "ms");
  } else {
    std::uint64_t seconds = ns / kSecond;
    if (seconds >= 3600) end = PutText(PutNumber(end, seconds / 3600), "h");
    if (seconds >= 60) end = PutText(PutNumber(end, seconds / 60 % 60), "m");
    end = PutText(PutFraction(end, (seconds % 60) * kSecond + ns % kSecond, 9), "s");
  }
  out.append(text, static_cast<std::size_t>(end - text));
}

std::string FormatDuration(std::chrono::nanoseconds duration) {
  std::string out;
  AppendDuration(out, duration);
  return out;
}

}  // namespace base
