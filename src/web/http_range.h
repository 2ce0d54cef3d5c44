#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace web {

// ByteRange is one satisfiable part of a file: length bytes from start.
struct ByteRange {
  std::int64_t start = 0;
  std::int64_t length = 0;

  bool operator==(const ByteRange&) const = default;
};

// ParseRange reads a Range header value (RFC 7233 section 3.1) against a file of the given size:
// "bytes=" followed by a comma-separated list of first-last, first- and -suffix ranges. A last
// position beyond the end is cut to the end and a suffix longer than the file takes the whole
// file. It gives nothing for a malformed value and for a range that selects no byte of the file
// (one that starts at or beyond the end, or an empty suffix).
std::optional<std::vector<ByteRange>> ParseRange(std::string_view header, std::int64_t size);

// TotalLength returns the number of bytes the ranges cover together, overlaps counted twice.
std::int64_t TotalLength(const std::vector<ByteRange>& ranges);

// ContentRange returns the Content-Range value of one range: "bytes first-last/size".
std::string ContentRange(const ByteRange& range, std::int64_t size);

}  // namespace web
