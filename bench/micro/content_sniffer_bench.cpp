// Content-type sniffing, as the HTTP layer runs it on bodies without a Content-Type.
#include <benchmark/benchmark.h>

#include <string>

#include "web/http/content_sniffer.h"

namespace {

struct SniffCase {
  const char* name;
  std::string data;
};

std::string Repeat(std::string_view unit, std::size_t size) {
  std::string out;
  while (out.size() < size) out.append(unit);
  out.resize(size);
  return out;
}

// Arguments index this table, from the answer of GET /test to a body that matches nothing.
const SniffCase kSniffCases[] = {
    {"short text", "This is a response"},
    {"html page", "<!DOCTYPE html>\n<html><head><title>Page</title></head><body>" +
                      Repeat("<p>text</p>", 400) + "</body></html>"},
    {"png image",
     std::string("\x89PNG\r\n\x1a\n", 8) + Repeat(std::string("\0\x10", 2), web::kSniffLength - 8)},
    {"512 B of text", Repeat("plain words and more plain words. ", web::kSniffLength)},
    {"512 B binary", Repeat(std::string("\x01\xfe\x00\x7f", 4), web::kSniffLength)},
};

void BM_DetectContentType(benchmark::State& state) {
  const SniffCase& sniff = kSniffCases[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(web::DetectContentType(sniff.data));
  state.SetLabel(std::string(sniff.name) + " -> " +
                 std::string(web::DetectContentType(sniff.data)));
}
BENCHMARK(BM_DetectContentType)->DenseRange(0, std::size(kSniffCases) - 1);

}  // namespace
