// Route matching: one entry against one path, and a whole dispatch through the application.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_request.h"
#include "discarding_writer.h"
#include "web/pipeline/application.h"
#include "web/pipeline/route_table.h"

namespace {

struct MatchCase {
  const char* pattern;
  const char* path;
};

// Arguments index this table: a literal route, one with two parameters, a wildcard, a miss.
const MatchCase kMatchCases[] = {
    {"/test", "/test"},
    {"/users/:id/posts/:post", "/users/42/posts/7"},
    {"/assets/**", "/assets/css/site/main.css"},
    {"/users/:id/posts/:post", "/users/42/comments/7"},
};

void BM_RouteEntryMatch(benchmark::State& state) {
  const MatchCase& match = kMatchCases[state.range(0)];
  web::RouteEntry entry("GET", match.pattern, {[] {}});
  for (auto _ : state) {
    web::RouteParams params;
    benchmark::DoNotOptimize(entry.Match("GET", match.path, params));
  }
  state.SetLabel(std::string(match.pattern) + " <- " + match.path);
}
BENCHMARK(BM_RouteEntryMatch)->DenseRange(0, std::size(kMatchCases) - 1);

// A table of state.range(0) routes; the request asks for the last one, or (range(1) == 1) for a
// path no route matches, which runs the not-found handler.
void BM_RouteTableDispatch(benchmark::State& state) {
  web::Application app;
  web::RouteTable routes;
  app.Services().ProvideAs<web::Routes>(routes);
  app.SetAction(routes.Action());
  const int count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) {
    routes.Register("GET", "/page" + std::to_string(i) + "/:id", {[] { return "page"; }});
  }
  web::Request request =
      bench::MakeGet(state.range(1) == 1 ? "/missing" : "/page" + std::to_string(count - 1) + "/7");
  for (auto _ : state) {
    bench::DiscardingWriter writer;
    app.ServeRequest(writer, request);
    benchmark::DoNotOptimize(writer.Status());
  }
  state.SetLabel(state.range(1) == 1 ? "not found" : "last route");
}
BENCHMARK(BM_RouteTableDispatch)->ArgsProduct({{1, 10, 50}, {0, 1}});

}  // namespace
