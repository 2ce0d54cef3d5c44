// The JSON body reader on arbitrary bodies, under a small depth limit so that it is reached:
// every body gives a value or a refusal with status 400 or 413, never an exception; a value is
// no deeper than the limit and reads back the same from its own text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/json_depth.h"
#include "unit/web/toolkit/string_body.h"
#include "web/http/request.h"
#include "web/toolkit/json_body.h"

namespace {

constexpr int kDepthLimit = 8;
constexpr std::size_t kBodyLimit = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  toolkit_testing::StringBody source(std::string(reinterpret_cast<const char*>(data), size));
  web::Request req;
  req.method = "POST";
  req.headers.Set("Content-Type", "application/json");
  req.SetBodySource(&source);
  const base::Result<nlohmann::json> got =
      web::ReadJson(req, {.body_limit = kBodyLimit, .json_depth_limit = kDepthLimit});
  if (!got) {
    const int code = got.Err().code;
    fuzz::Check(code == 400 || (code == 413 && size > kBodyLimit), "a refusal other than 400/413");
    fuzz::Check(!got.Err().message.empty(), "a refusal without a text");
    return 0;
  }
  fuzz::Check(fuzz::JsonDepth(*got) <= std::size_t{kDepthLimit}, "a value deeper than the limit");
  fuzz::Check(nlohmann::json::parse(got->dump()) == *got, "a value that does not read back");
  return 0;
}
