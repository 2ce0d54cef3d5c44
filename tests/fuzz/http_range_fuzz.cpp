// The Range header parser. The input is "SIZE\nVALUE" (SIZE in decimal; without a line feed the
// whole input is the value, for a file of 10000 bytes): every range given back lies inside the
// file and is not empty, and the total length never overflows.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "web/http_range.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::int64_t file_size = 10000;
  if (std::size_t line_feed = input.find('\n'); line_feed != std::string_view::npos) {
    std::from_chars(input.data(), input.data() + line_feed, file_size);
    if (file_size < 0) file_size = 0;
    input.remove_prefix(line_feed + 1);
  }
  auto ranges = web::ParseRange(input, file_size);
  if (!ranges) return 0;
  fuzz::Check(!ranges->empty(), "an empty list of ranges");
  std::int64_t total = web::TotalLength(*ranges);
  for (const web::ByteRange& range : *ranges) {
    fuzz::Check(range.start >= 0 && range.start < file_size, "a range starting outside the file");
    fuzz::Check(range.length >= 1 && range.length <= file_size - range.start,
                "a range ending outside the file");
    fuzz::Check(total >= range.length, "a total shorter than one of its ranges");
    std::string content_range = web::ContentRange(range, file_size);
    fuzz::Check(content_range.starts_with("bytes "), "a Content-Range without its unit");
  }
  fuzz::Check(total <= std::numeric_limits<std::int64_t>::max(), "total overflow");
  return 0;
}
