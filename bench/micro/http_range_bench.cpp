// The Range header parser, as file answers run it on every request that carries the header.
#include <benchmark/benchmark.h>

#include <string>

#include "web/http_range.h"

namespace {

constexpr std::int64_t kFileSize = 1 << 20;

// Arguments index this table: the forms clients send, a list, and values that fail.
const char* const kHeaders[] = {
    "bytes=0-1023",   "bytes=1024-", "bytes=-500", "bytes=0-99, 200-299, 400-499, 600-699",
    "bytes=2000000-", "items=0-9",
};

void BM_ParseRange(benchmark::State& state) {
  const char* header = kHeaders[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(web::ParseRange(header, kFileSize));
  state.SetLabel(std::string(header) + (web::ParseRange(header, kFileSize) ? "" : " (none)"));
}
BENCHMARK(BM_ParseRange)->DenseRange(0, std::size(kHeaders) - 1);

}  // namespace
