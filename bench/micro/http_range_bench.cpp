// The Range header parser, as file answers run it on every request that carries the header.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "web/http_range.h"

namespace {

constexpr std::int64_t kFileSize = 1 << 20;

// ManyParts returns "bytes=0-0,2-2,...", count one-byte parts.
std::string ManyParts(int count) {
  std::string header = "bytes=0-0";
  for (int i = 1; i < count; ++i)
    header += "," + std::to_string(2 * i) + "-" + std::to_string(2 * i);
  return header;
}

// Arguments index this table: the forms clients send, a list, values that fail, and long values
// whose cost must stay one pass: 16,000 one-byte parts, and 64 KiB of ranges beyond the end.
const std::vector<std::string> kHeaders = {
    "bytes=0-1023",
    "bytes=1024-",
    "bytes=-500",
    "bytes=0-99, 200-299, 400-499, 600-699",
    "bytes=2000000-",
    "items=0-9",
    ManyParts(100),
    ManyParts(16000),
    "bytes=0-0" +
        [] {
          std::string beyond;
          while (beyond.size() < (64 << 10)) beyond += ",9000000-";
          return beyond;
        }(),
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
  const std::string& header = kHeaders[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(web::ParseRange(header, kFileSize));
  std::string label = header.size() > 40 ? header.substr(0, 37) + "..." : header;
  state.SetLabel(label + " (" + std::to_string(header.size()) +
                 " bytes: " + OutcomeName(web::ParseRange(header, kFileSize).outcome) + ")");
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(header.size()));
}
BENCHMARK(BM_ParseRange)->DenseRange(0, static_cast<int>(kHeaders.size()) - 1);

}  // namespace
