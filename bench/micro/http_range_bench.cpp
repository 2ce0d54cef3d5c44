// The Range header parser, as file answers run it on every request that carries the header.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "web/steps/files/http_range.h"

namespace {

constexpr std::int64_t kFileSize = 1 << 20;

// ManyParts returns "bytes=0-0,2-2,...", count one-byte parts.
std::string ManyParts(int count) {
  std::string header = "bytes=0-0";
  for (int i = 1; i < count; ++i) {
    std::string position = std::to_string(2 * i);
    header.append(",").append(position).append("-").append(position);
  }
  return header;
}

// Repeated returns prefix followed by text repeated up to at least length bytes, then suffix.
std::string Repeated(std::string_view prefix, std::string_view text, std::size_t length,
                     std::string_view suffix) {
  std::string repeated(prefix);
  while (repeated.size() < length) repeated.append(text);
  return repeated.append(suffix);
}

// Arguments index this table: the forms clients send, a list, values that fail, and long values
// whose cost must stay one pass at most: 16,000 one-byte parts, 64 KiB of ranges beyond the end,
// 64 KiB of empty list elements and one position of 64 KiB of digits.
const std::vector<std::string> kHeaders = {
    "bytes=0-1023",
    "bytes=1024-",
    "bytes=-500",
    "bytes=0-99, 200-299, 400-499, 600-699",
    "bytes=2000000-",
    "items=0-9",
    ManyParts(100),
    ManyParts(16000),
    Repeated("bytes=0-0", ",9000000-", 64 << 10, ""),
    Repeated("bytes=", ",", 64 << 10, "0-0"),
    Repeated("bytes=", "0", 64 << 10, "-"),
};

const char* OutcomeName(web::RangeOutcome outcome) {
  switch (outcome) {
    case web::RangeOutcome::kPartial:
      return "partial";
    case web::RangeOutcome::kWholeFile:
      return "whole file";
    case web::RangeOutcome::kUnsatisfiable:
      return "unsatisfiable";
  }
  return "?";
}

void BM_ParseRange(benchmark::State& state) {
  const std::string& header = kHeaders[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) benchmark::DoNotOptimize(web::ParseRange(header, kFileSize));
  std::string label = header.size() > 40 ? header.substr(0, 37) + "..." : header;
  state.SetLabel(label + " (" + std::to_string(header.size()) +
                 " bytes: " + OutcomeName(web::ParseRange(header, kFileSize).outcome) + ")");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(header.size()));
}
BENCHMARK(BM_ParseRange)->DenseRange(0, static_cast<int>(kHeaders.size()) - 1);

}  // namespace
