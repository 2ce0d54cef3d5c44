#include "web/http_range.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace web {
namespace {

constexpr std::int64_t kMaxPosition = std::numeric_limits<std::int64_t>::max();

// ParsePosition reads 1*DIGIT; values too large for a position saturate, since every one of
// them lies beyond the end of any file.
std::optional<std::int64_t> ParsePosition(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    value = value > (kMaxPosition - digit) / 10 ? kMaxPosition : value * 10 + digit;
  }
  return value;
}

// TrimOws removes the optional whitespace that the list rule (RFC 7230 section 7) allows
// around list elements.
std::string_view TrimOws(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// ParseItem reads one item of the list: "first-last", "first-" or "-suffix" (RFC 7233 2.1).
std::optional<ByteRange> ParseItem(std::string_view item, std::int64_t size) {
  std::size_t dash = item.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::string_view first_text = item.substr(0, dash);
  std::string_view last_text = item.substr(dash + 1);
  if (first_text.empty()) {
    std::optional<std::int64_t> suffix = ParsePosition(last_text);
    if (!suffix || *suffix == 0 || size == 0) return std::nullopt;
    std::int64_t length = std::min(*suffix, size);
    return ByteRange{size - length, length};
  }
  std::optional<std::int64_t> first = ParsePosition(first_text);
  if (!first || *first >= size) return std::nullopt;
  std::int64_t last = size - 1;
  if (!last_text.empty()) {
    std::optional<std::int64_t> given = ParsePosition(last_text);
    if (!given || *given < *first) return std::nullopt;
    last = std::min(*given, last);
  }
  return ByteRange{*first, last - *first + 1};
}

}  // namespace

std::optional<std::vector<ByteRange>> ParseRange(std::string_view header, std::int64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  if (!header.starts_with(kUnit)) return std::nullopt;
  header.remove_prefix(kUnit.size());
  std::vector<ByteRange> ranges;
  while (true) {
    std::size_t comma = header.find(',');
    std::string_view item = TrimOws(header.substr(0, comma));
    // The list rule allows empty elements; they stand for nothing.
    if (!item.empty()) {
      std::optional<ByteRange> range = ParseItem(item, size);
      if (!range) return std::nullopt;
      ranges.push_back(*range);
    }
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  if (ranges.empty()) return std::nullopt;
  return ranges;
}

std::int64_t TotalLength(const std::vector<ByteRange>& ranges) {
  std::int64_t total = 0;
  for (const ByteRange& range : ranges) {
    // Each length is at most the file size, but many of them could overflow the sum.
    total = range.length > kMaxPosition - total ? kMaxPosition : total + range.length;
  }
  return total;
}

std::string ContentRange(const ByteRange& range, std::int64_t size) {
  return fmt::format("bytes {}-{}/{}", range.start, range.start + range.length - 1, size);
}

}  // namespace web
