// The duration notation of the request log's Completed line.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "base/duration.h"

namespace {

using std::chrono::nanoseconds;

// Arguments are durations in nanoseconds, one per unit the notation switches between.
void BM_FormatDuration(benchmark::State& state) {
  const nanoseconds duration(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(base::FormatDuration(duration));
  state.SetLabel(base::FormatDuration(duration));
}
BENCHMARK(BM_FormatDuration)
    ->Arg(850)
    ->Arg(31'599)
    ->Arg(1'234'567)
    ->Arg(61'000'000'000)
    ->Arg(3'723'500'000'000);

void BM_AppendDuration(benchmark::State& state) {
  const nanoseconds duration(state.range(0));
  std::string line;
  for (auto _ : state) {
    line.assign("Completed 200 OK in ");
    base::AppendDuration(line, duration);
    benchmark::DoNotOptimize(line.data());
  }
  state.SetLabel(base::FormatDuration(duration));
}
BENCHMARK(BM_AppendDuration)->Arg(31'599)->Arg(1'234'567);

}  // namespace
