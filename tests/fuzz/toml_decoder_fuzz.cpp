// The configuration decoder and the key binding on arbitrary text: every input yields a result,
// an accepted document names each top-level key once, and binding is all or nothing.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "conf/config_binder.h"
#include "conf/toml_decoder.h"
#include "fuzz/fuzz_check.h"

namespace {

// The decoder's errors begin with the line they were found on.
constexpr std::string_view kLinePrefix = "line ";

auto Fields(const conf::config& c) {
  return std::tie(c.EnvMode, c.GoMaxProcs, c.ServerPort, c.ServerAppTagline, c.ServerAppName,
                  c.ServerAppVersion, c.DbDriver, c.DbSource, c.DbSourceDevMode, c.TemplatePath,
                  c.DomainName, c.UploadDir, c.CookieSecret, c.CookieName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  base::Result<conf::TomlDocument> result = conf::DecodeToml(text);
  if (!result) {
    auto breaks =
        std::count(text.begin(), text.end(), '\n') + std::count(text.begin(), text.end(), '\r');
    const std::string& message = result.Err().message;
    long line = 0;
    const char* digits = message.data() + std::min(message.size(), kLinePrefix.size());
    auto [reason, parsed] = std::from_chars(digits, message.data() + message.size(), line);
    fuzz::Check(message.starts_with(kLinePrefix) && parsed == std::errc(), "error without a line");
    fuzz::Check(line >= 1 && line <= breaks + 1, "error line outside the text");
    fuzz::Check(std::string_view(reason, message.data() + message.size()).size() > 2,
                "error without a reason");
    return 0;
  }
  const conf::TomlDocument& document = *result;
  std::set<std::string_view> keys;
  for (const conf::TomlEntry& entry : document) {
    fuzz::Check(keys.insert(entry.key).second, "a top-level key listed twice");
  }

  conf::config before;
  before.EnvMode = "before";
  before.GoMaxProcs = 7;
  before.CookieName = "before";
  conf::config target = before;
  if (!conf::BindConfig(document, target)) {
    fuzz::Check(Fields(target) == Fields(before), "a failed binding changed the record");
  }
  return 0;
}
