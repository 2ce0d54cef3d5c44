// The configuration decoder and the key binding on arbitrary text: every input yields a result,
// an accepted document names each top-level key once, and binding is all or nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>
#include <tuple>

#include "conf/config_binder.h"
#include "conf/toml_decoder.h"
#include "fuzz/fuzz_check.h"

namespace {

auto Fields(const conf::config& c) {
  return std::tie(c.EnvMode, c.GoMaxProcs, c.ServerPort, c.ServerAppTagline, c.ServerAppName,
                  c.ServerAppVersion, c.DbDriver, c.DbSource, c.DbSourceDevMode, c.TemplatePath,
                  c.DomainName, c.UploadDir, c.CookieSecret, c.CookieName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  conf::TomlDecodeResult result = conf::DecodeToml(text);
  if (const auto* error = std::get_if<conf::TomlError>(&result)) {
    auto breaks =
        std::count(text.begin(), text.end(), '\n') + std::count(text.begin(), text.end(), '\r');
    fuzz::Check(error->line >= 1 && error->line <= breaks + 1, "error line outside the text");
    fuzz::Check(!error->message.empty(), "error without a message");
    return 0;
  }
  const conf::TomlDocument& document = std::get<conf::TomlDocument>(result);
  std::set<std::string_view> keys;
  for (const conf::TomlEntry& entry : document) {
    fuzz::Check(keys.insert(entry.key).second, "a top-level key listed twice");
  }

  conf::config before;
  before.EnvMode = "before";
  before.GoMaxProcs = 7;
  before.CookieName = "before";
  conf::config target = before;
  if (conf::BindConfig(document, target)) {
    fuzz::Check(Fields(target) == Fields(before), "a failed binding changed the record");
  }
  return 0;
}
