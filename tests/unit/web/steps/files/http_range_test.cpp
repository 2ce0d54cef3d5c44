/*
 * Checks how a Range header and a file size become a list of byte ranges, and the arithmetic and
 * text built from such ranges. A selection is an outcome plus ranges, and the ranges are filled
 * only for a partial answer. The expected outcomes separate headers that can be ignored in favour
 * of the whole file from those that must be refused. The helpers build expected values and long
 * headers, and print selections in failure messages.
 */
#include "web/steps/files/http_range.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/range_header.h"

namespace web {
namespace {

// Prints start and length, not first and last position, so "bytes=10-19" shows as {10, 10}.
std::string Show(const std::vector<ByteRange>& ranges) {
  std::ostringstream out;
  out << "[";
  for (const ByteRange& range : ranges) out << " {" << range.start << ", " << range.length << "}";
  out << " ]";
  return out.str();
}

// Prints the ranges for every outcome, so ranges left behind in a whole-file or unsatisfiable
// selection show up in the message.
std::string Show(const RangeSelection& selection) {
  std::string ranges = Show(selection.ranges);
  switch (selection.outcome) {
    case RangeOutcome::kPartial:
      return ranges;
    case RangeOutcome::kWholeFile:
      return "whole file " + ranges;
    case RangeOutcome::kUnsatisfiable:
      return "unsatisfiable " + ranges;
  }
  return "?";
}

using Ranges = std::vector<ByteRange>;
using testing_support::OneByteParts;

RangeSelection Partial(Ranges ranges) { return {RangeOutcome::kPartial, std::move(ranges)}; }
const RangeSelection kWhole{RangeOutcome::kWholeFile, {}};
const RangeSelection kUnsatisfiable{RangeOutcome::kUnsatisfiable, {}};

// Repeat returns count copies of the text.
std::string Repeat(std::string_view text, std::size_t count) {
  std::string repeated;
  for (std::size_t i = 0; i < count; ++i) repeated += text;
  return repeated;
}

// OneByteRanges is what OneByteParts(count) selects.
Ranges OneByteRanges(std::size_t count) {
  Ranges ranges;
  // Takes every second byte: count 3 gives offsets 0, 2 and 4. The gaps keep the ranges from
  // overlapping, so the overlap rule cannot interfere with cases about the count.
  for (std::size_t i = 0; i < count; ++i) ranges.push_back({static_cast<std::int64_t>(2 * i), 1});
  return ranges;
}

TEST(ParseRange, Table) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Positions in a header are inclusive, so "bytes=0-9" has length 10, while a suffix counts from
  // the end: "-10" of 100 bytes starts at 90. "0-79,20-99" asks for 80 + 80 = 160 bytes of a
  // 100-byte file and is ignored. "0-49,10-19,30-39" asks for only 70 but has two overlapping
  // pairs, so it is ignored too; a single pair, as in "0-9,5-14", is served.
  struct {
    // Elements that select nothing still count towards kMaxRangeParts: that many elements, with
    // only the last one satisfiable, are served, and one more makes the header ignored. Bad syntax
    // within the bound refuses the header, but after the bound it is never reached, so the answer
    // is the whole file.
    std::string header;
    std::int64_t size;
    RangeSelection want;
  } cases[] = {
      {"bytes=0-9", 100, Partial({{0, 10}})},
      {"bytes=0-0", 100, Partial({{0, 1}})},
      {"bytes=99-99", 100, Partial({{99, 1}})},
      {"bytes=10-", 100, Partial({{10, 90}})},
      {"bytes=-10", 100, Partial({{90, 10}})},
      {"bytes=-100", 100, Partial({{0, 100}})},
      {"bytes=-500", 100, Partial({{0, 100}})},
      {"bytes=0-", 100, Partial({{0, 100}})},
      // A last position beyond the end is cut to the end.
      {"bytes=50-500", 100, Partial({{50, 50}})},
      {"bytes=0-99999999999999999999999", 100, Partial({{0, 100}})},
      {"bytes=-99999999999999999999999", 100, Partial({{0, 100}})},
      // Lists, with optional whitespace and empty elements.
      {"bytes=0-9,20-29", 100, Partial({{0, 10}, {20, 10}})},
      {"bytes=0-9, 20-29 ,\t-5", 100, Partial({{0, 10}, {20, 10}, {95, 5}})},
      {"bytes=,0-9,,", 100, Partial({{0, 10}})},
      {"bytes=0-9,0-9", 100, Partial({{0, 10}, {0, 10}})},
      {"bytes=0-9,5-14", 100, Partial({{0, 10}, {5, 10}})},
      {"bytes=10-19,0-9", 100, Partial({{10, 10}, {0, 10}})},
      // Ranges that select nothing are left out; the others are served.
      {"bytes=0-1,200-", 100, Partial({{0, 2}})},
      {"bytes=0-1,100-200", 16, Partial({{0, 2}})},
      {"bytes=200-,0-1,50-", 16, Partial({{0, 2}})},
      {"bytes=0-1,4-5,100-", 16, Partial({{0, 2}, {4, 2}})},
      {"bytes=-0,3-", 16, Partial({{3, 13}})},
      {"bytes=" + Repeat("500-,", kMaxRangeParts - 1) + "0-0", 100, Partial({{0, 1}})},
      // Up to the bound of ranges; beyond it, or for more than the file or more than one pair
      // of overlapping ranges, the header is ignored.
      {OneByteParts(kMaxRangeParts), 1000, Partial(OneByteRanges(kMaxRangeParts))},
      {OneByteParts(kMaxRangeParts + 1), 1000, kWhole},
      {"bytes=" + Repeat("500-,", kMaxRangeParts) + "0-0", 100, kWhole},
      {"bytes=" + Repeat("500-,", kMaxRangeParts + 1), 100, kWhole},
      // What follows the bound is not read.
      {OneByteParts(kMaxRangeParts + 1) + ",x", 1000, kWhole},
      {OneByteParts(16000), 32000, kWhole},
      {"bytes=0-79,20-99", 100, kWhole},
      {"bytes=0-9,0-9,0-9", 100, kWhole},
      {"bytes=0-49,10-19,30-39", 100, kWhole},
      {"bytes=0-49,40-59,55-69", 100, kWhole},
      // An empty file has nothing to put in a part, but a suffix is satisfiable on it.
      {"bytes=-1", 0, kWhole},
      {"bytes=0-,-5", 0, kWhole},
      // Unsatisfiable: nothing of the file is selected.
      {"bytes=100-", 100, kUnsatisfiable},
      {"bytes=200-", 100, kUnsatisfiable},
      {"bytes=100-200", 100, kUnsatisfiable},
      {"bytes=0-", 0, kUnsatisfiable},
      {"bytes=-0", 100, kUnsatisfiable},
      {"bytes=99999999999999999999999-", 100, kUnsatisfiable},
      // Malformed.
      {"", 100, kUnsatisfiable},
      {"bytes=", 100, kUnsatisfiable},
      {"bytes=,", 100, kUnsatisfiable},
      {"bytes=-", 100, kUnsatisfiable},
      {"bytes=5", 100, kUnsatisfiable},
      {"bytes=9-0", 100, kUnsatisfiable},
      {"bytes=a-9", 100, kUnsatisfiable},
      {"bytes=0-9x", 100, kUnsatisfiable},
      {"bytes=+0-9", 100, kUnsatisfiable},
      {"bytes=0--9", 100, kUnsatisfiable},
      {"bytes=0 - 9", 100, kUnsatisfiable},
      {"bytes=--5", 100, kUnsatisfiable},
      {"bytes = 0-9", 100, kUnsatisfiable},
      {"Bytes=0-9", 100, kUnsatisfiable},
      {"items=0-9", 100, kUnsatisfiable},
      {"bytes=0-9;", 100, kUnsatisfiable},
      {"bytes=0-9,x", 100, kUnsatisfiable},
      {"bytes=0-1,200-x", 100, kUnsatisfiable},
      {OneByteParts(kMaxRangeParts - 1) + ",x", 1000, kUnsatisfiable},
  };
  for (const auto& c : cases) {
    RangeSelection got = ParseRange(c.header, c.size);
    EXPECT_EQ(got, c.want) << "ParseRange(\"" << c.header << "\", " << c.size << ") = " << Show(got)
                           << "; want " << Show(c.want);
  }
  // The largest size possible: the open range must end at kMax - 1 and still have length kMax,
  // without overflowing on the way.
  EXPECT_EQ(ParseRange("bytes=0-", kMax), Partial({{0, kMax}}));
}

// Overlapping bytes count once for each range, so {0, 10} and {5, 10} give 20, not 15. Two ranges
// of the maximum length stay at the maximum instead of wrapping to a negative sum that would pass
// a comparison with the file size.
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

TEST(ContentRange, Format) {
  // The last position is start + length - 1, so ten bytes from 0 end at 9, and a single byte names
  // the same position twice.
  EXPECT_EQ(ContentRange({0, 10}, 100), "bytes 0-9/100");
  EXPECT_EQ(ContentRange({99, 1}, 100), "bytes 99-99/100");
}

}  // namespace
}  // namespace web
