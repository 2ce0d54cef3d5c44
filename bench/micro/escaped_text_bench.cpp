// Escaping the client's text of a request-log line; every request's Started line runs it three
// times, almost always on text with nothing to escape.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "log/escaped_text.h"

namespace {

// Arguments index this table: what a Started line carries, a long plain path, and paths with
// bytes to escape.
const std::vector<std::string> kTexts = {
    "GET",
    "/test",
    "127.0.0.1:54321",
    "/assets/" + std::string(200, 'a') + ".css",
    "/abc\r",
    "/x\x1B[31mred\x1B[0m\r\n" + std::string(100, 'a'),
};

void BM_EscapedText(benchmark::State& state) {
  const std::string& text = kTexts[static_cast<std::size_t>(state.range(0))];
  for (auto _ : state) {
    logging::EscapedText escaped(text);
    benchmark::DoNotOptimize(static_cast<std::string_view>(escaped).data());
  }
  state.SetLabel(std::to_string(text.size()) + " bytes" +
                 (static_cast<std::string_view>(logging::EscapedText(text)).data() == text.data()
                      ? ""
                      : ", escaped"));
}
BENCHMARK(BM_EscapedText)->DenseRange(0, static_cast<int>(kTexts.size()) - 1);

}  // namespace
