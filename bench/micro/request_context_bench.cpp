// Calling handlers: input resolution in CallHandler, and a whole request through a chain.
#include <benchmark/benchmark.h>

#include "bench_request.h"
#include "discarding_writer.h"
#include "log/server_log.h"
#include "web/pipeline/application.h"
#include "web/pipeline/request_context.h"
#include "web/pipeline/route_table.h"

namespace {

// A request's registry and context as Application::ServeRequest makes them.
struct ContextFixture {
  web::Application app;
  web::Request request = bench::MakeGet("/test");
  bench::DiscardingWriter writer;
  // Members are built in declaration order, so the registry, writer and tracker must stand above
  // the context constructed from them. Passing the application's services as parent lets a lookup
  // that misses here go on to the shared ones.
  web::ServiceRegistry registry{&app.Services()};
  web::ResponseTracker tracker{writer};
  web::RequestContext context{registry, tracker, {}, nullptr, web::RequestContext::Mode::kChain};

  // Handlers find their arguments by type among what is provided here. The registration waits for
  // the constructor body, when all members exist.
  ContextFixture() {
    registry.Provide(context);
    registry.Provide(tracker);
    registry.Provide(request);
  }
};

// The baseline: with no parameters there is nothing to look up, so the time is that of the call
// itself.
void BM_CallHandlerNoInputs(benchmark::State& state) {
  ContextFixture fixture;
  const web::Handler handler([] {});
  for (auto _ : state) benchmark::DoNotOptimize(fixture.context.CallHandler(handler));
}
BENCHMARK(BM_CallHandlerNoInputs)->Name("BM_CallHandler/no inputs");

void BM_CallHandlerThreeInputs(benchmark::State& state) {
  ContextFixture fixture;
  // The tracker and the request are in the fixture's own registry. The log is not provided there,
  // so its lookup has to go on to the application's services.
  const web::Handler handler(
      [](web::ResponseTracker& response, web::Request& request, logging::ServerLog& log) {
        benchmark::DoNotOptimize(&response);
        benchmark::DoNotOptimize(&request);
        benchmark::DoNotOptimize(&log);
      });
  for (auto _ : state) benchmark::DoNotOptimize(fixture.context.CallHandler(handler));
}
BENCHMARK(BM_CallHandlerThreeInputs)->Name("BM_CallHandler/response, request, server log");

void BM_CallHandlerText(benchmark::State& state) {
  ContextFixture fixture;
  const web::Handler handler([](web::ResponseTracker&) { return "This is a response"; });
  for (auto _ : state) benchmark::DoNotOptimize(fixture.context.CallHandler(handler));
}
BENCHMARK(BM_CallHandlerText)->Name("BM_CallHandler/returns text");

// A chain shaped like the delivered one: state.range(0) steps that each resolve two inputs and
// pass, then a route table whose one route writes a status and returns the text.
void BM_ServeRequest(benchmark::State& state) {
  web::Application app;
  web::RouteTable routes;
  app.Services().ProvideAs<web::Routes>(routes);
  app.SetAction(routes.Action());
  // With Arg(0) the loop adds no step, so the time for Arg(7) minus that for Arg(0), divided by
  // seven, approximates the cost of one passing step.
  for (int i = 0; i < state.range(0); ++i) {
    app.AddMiddleware([](web::ResponseTracker& response, web::Request& request) {
      benchmark::DoNotOptimize(&response);
      benchmark::DoNotOptimize(&request);
    });
  }
  routes.Register("GET", "/test", {[](web::ResponseTracker& response) {
                    response.WriteStatus(200);
                    return "This is a response";
                  }});
  web::Request request = bench::MakeGet("/test");
  for (auto _ : state) {
    // A new writer for each request, since DiscardingWriter keeps the first status it is given and
    // adds up body bytes; a shared one would carry both into the next iteration.
    bench::DiscardingWriter writer;
    app.ServeRequest(writer, request);
    benchmark::DoNotOptimize(writer.BodyBytes());
  }
  state.SetLabel(std::to_string(state.range(0)) + " passing steps, then the route");
}
BENCHMARK(BM_ServeRequest)->Arg(0)->Arg(7);

}  // namespace
