// The Range header parser. The input is "SIZE\nVALUE" (SIZE in decimal; without a line feed the
// whole input is the value, for a file of 10000 bytes): every range given back lies inside the
// file and is not empty, there are at most the bound of them, together they are no longer than
// the file, at most one pair of them overlaps, and the total length never overflows.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "web/steps/files/http_range.h"

namespace {

// OverlappingPairs counts the pairs of ranges that share a byte, the slow way.
int OverlappingPairs(const std::vector<web::ByteRange>& ranges) {
  int pairs = 0;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    for (std::size_t j = i + 1; j < ranges.size(); ++j) {
      const web::ByteRange& a = ranges[i];
      const web::ByteRange& b = ranges[j];
      if (a.start < b.start + b.length && b.start < a.start + a.length) ++pairs;
    }
  }
  return pairs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::int64_t file_size = 10000;
  if (std::size_t line_feed = input.find('\n'); line_feed != std::string_view::npos) {
    std::from_chars(input.data(), input.data() + line_feed, file_size);
    if (file_size < 0) file_size = 0;
    input.remove_prefix(line_feed + 1);
  }
  web::RangeSelection selection = web::ParseRange(input, file_size);
  const auto& ranges = selection.ranges;
  if (selection.outcome != web::RangeOutcome::kPartial) {
    fuzz::Check(ranges.empty(), "ranges given with an answer that sends none");
    return 0;
  }
  fuzz::Check(!ranges.empty(), "an empty list of ranges");
  fuzz::Check(ranges.size() <= web::kMaxRangeParts, "more parts than the bound");
  std::int64_t total = web::TotalLength(ranges);
  for (const web::ByteRange& range : ranges) {
    fuzz::Check(range.start >= 0 && range.start < file_size, "a range starting outside the file");
    fuzz::Check(range.length >= 1 && range.length <= file_size - range.start,
                "a range ending outside the file");
    fuzz::Check(total >= range.length, "a total shorter than one of its ranges");
    std::string content_range = web::ContentRange(range, file_size);
    fuzz::Check(content_range.starts_with("bytes "), "a Content-Range without its unit");
  }
  fuzz::Check(total <= file_size, "ranges longer than the file");
  fuzz::Check(OverlappingPairs(ranges) <= 1, "more than one pair of overlapping ranges");
  return 0;
}
