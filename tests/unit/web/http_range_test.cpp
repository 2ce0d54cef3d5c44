/*
 * Feeds tables of Range headers and file sizes to the parser and compares the byte ranges that
 * come back, then checks the summing of ranges and the text form of one range. A range is held as
 * a start and a length, so the inclusive last position of a header adds one: "0-9" becomes {0,
 * 10}. Headers that are malformed and headers that select nothing end alike, in an empty optional,
 * so the result alone does not tell them apart.
 */
#include "web/http_range.h"

#include <gtest/gtest.h>

#include <sstream>

namespace web {
namespace {

// Keeps an absent result ("error") distinct from an empty list ("[ ]") in failure messages; one
// range prints as "[ {0, 10} ]". A plain Ranges converts to the optional, so the TotalLength test
// can use it too.
std::string Show(const std::optional<std::vector<ByteRange>>& ranges) {
  if (!ranges) return "error";
  std::ostringstream out;
  out << "[";
  for (const ByteRange& range : *ranges) out << " {" << range.start << ", " << range.length << "}";
  out << " ]";
  return out.str();
}

using Ranges = std::vector<ByteRange>;

// One bad element refuses the whole header: "bytes=0-1,200-" gives nothing although its first
// range fits. Accepted ranges keep the header's order and are neither merged nor deduplicated.
TEST(ParseRange, Table) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct {
    std::string_view header;
    std::int64_t size;
    std::optional<Ranges> want;
  } cases[] = {
      {"bytes=0-9", 100, Ranges{{0, 10}}},
      {"bytes=0-0", 100, Ranges{{0, 1}}},
      {"bytes=99-99", 100, Ranges{{99, 1}}},
      {"bytes=10-", 100, Ranges{{10, 90}}},
      {"bytes=-10", 100, Ranges{{90, 10}}},
      {"bytes=-100", 100, Ranges{{0, 100}}},
      {"bytes=-500", 100, Ranges{{0, 100}}},
      {"bytes=0-", 100, Ranges{{0, 100}}},
      // A last position beyond the end is cut to the end.
      {"bytes=50-500", 100, Ranges{{50, 50}}},
      {"bytes=0-99999999999999999999999", 100, Ranges{{0, 100}}},
      {"bytes=-99999999999999999999999", 100, Ranges{{0, 100}}},
      // Lists, with optional whitespace and empty elements.
      {"bytes=0-9,20-29", 100, Ranges{{0, 10}, {20, 10}}},
      {"bytes=0-9, 20-29 ,\t-5", 100, Ranges{{0, 10}, {20, 10}, {95, 5}}},
      {"bytes=,0-9,,", 100, Ranges{{0, 10}}},
      {"bytes=0-9,0-9", 100, Ranges{{0, 10}, {0, 10}}},
      {"bytes=0-1,200-", 100, std::nullopt},
      // Unsatisfiable: nothing of the file is selected.
      {"bytes=100-", 100, std::nullopt},
      {"bytes=200-", 100, std::nullopt},
      {"bytes=100-200", 100, std::nullopt},
      {"bytes=0-", 0, std::nullopt},
      {"bytes=-1", 0, std::nullopt},
      {"bytes=-0", 100, std::nullopt},
      {"bytes=99999999999999999999999-", 100, std::nullopt},
      // Malformed.
      {"", 100, std::nullopt},
      {"bytes=", 100, std::nullopt},
      {"bytes=,", 100, std::nullopt},
      {"bytes=-", 100, std::nullopt},
      {"bytes=5", 100, std::nullopt},
      {"bytes=9-0", 100, std::nullopt},
      {"bytes=a-9", 100, std::nullopt},
      {"bytes=0-9x", 100, std::nullopt},
      {"bytes=+0-9", 100, std::nullopt},
      {"bytes=0--9", 100, std::nullopt},
      {"bytes=0 - 9", 100, std::nullopt},
      {"bytes=--5", 100, std::nullopt},
      {"bytes = 0-9", 100, std::nullopt},
      {"Bytes=0-9", 100, std::nullopt},
      {"items=0-9", 100, std::nullopt},
      {"bytes=0-9;", 100, std::nullopt},
      {"bytes=0-9,x", 100, std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<Ranges> got = ParseRange(c.header, c.size);
    EXPECT_EQ(got, c.want) << "ParseRange(\"" << c.header << "\", " << c.size << ") = " << Show(got)
                           << "; want " << Show(c.want);
  }
  // The last position here is kMax - 1, so the length kMax still just fits in 64 bits.
  EXPECT_EQ(ParseRange("bytes=0-", kMax), (Ranges{{0, kMax}}));
}

// Overlapping bytes count once per range: {0, 10} and {5, 10} give 20 although they cover 15
// bytes. Two lengths of kMax would overflow, so the sum has to stop at kMax.
TEST(TotalLength, SumsAndSaturates) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct {
    Ranges ranges;
    std::int64_t want;
  } cases[] = {
      {{}, 0},
      {{{0, 10}}, 10},
      {{{0, 10}, {5, 10}}, 20},
      {{{0, kMax}, {0, kMax}}, kMax},
  };
  for (const auto& c : cases) {
    std::int64_t got = TotalLength(c.ranges);
    EXPECT_EQ(got, c.want) << "TotalLength(" << Show(c.ranges) << ") = " << got << "; want "
                           << c.want;
  }
}

// The printed end is start + length - 1, so {99, 1} ends at 99.
TEST(ContentRange, Format) {
  EXPECT_EQ(ContentRange({0, 10}, 100), "bytes 0-9/100");
  EXPECT_EQ(ContentRange({99, 1}, 100), "bytes 99-99/100");
}

}  // namespace
}  // namespace web
