// Service lookups as handlers make them: by exact type, from the parent, by role, and a miss.
#include <benchmark/benchmark.h>

#include "web/pipeline/service_registry.h"

namespace {

struct First {};
struct Second {};
struct Third {};
struct Absent {};
class Store : public web::Role {};
class CookieStore final : public Store {};
class Unused : public web::Role {};

// A request registry as the chain fills it (context, tracker, request, params, route, ...) over
// an application registry holding the shared services.
struct Registries {
  First first;
  Second second;
  Third third;
  CookieStore store;
  web::ServiceRegistry application;
  web::ServiceRegistry request{&application};

  Registries() {
    application.Provide(first);
    application.ProvideAs<Store>(store);
    request.Provide(second);
    request.Provide(third);
  }
};

template <class T>
void BM_Lookup(benchmark::State& state) {
  Registries registries;
  for (auto _ : state) benchmark::DoNotOptimize(registries.request.Lookup<T>());
}
BENCHMARK(BM_Lookup<Third>)->Name("BM_Lookup/own registry");
BENCHMARK(BM_Lookup<First>)->Name("BM_Lookup/parent registry");
BENCHMARK(BM_Lookup<Store>)->Name("BM_Lookup/role in parent");
BENCHMARK(BM_Lookup<Absent>)->Name("BM_Lookup/missing");
BENCHMARK(BM_Lookup<Unused>)->Name("BM_Lookup/missing role");

void BM_Provide(benchmark::State& state) {
  First first;
  Second second;
  Third third;
  web::ServiceRegistry application;
  for (auto _ : state) {
    web::ServiceRegistry request(&application);
    request.Provide(first);
    request.Provide(second);
    request.Provide(third);
    benchmark::DoNotOptimize(request.Lookup<Third>());
  }
}
BENCHMARK(BM_Provide)->Name("BM_Provide/three services");

}  // namespace
