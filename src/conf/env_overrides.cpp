/*
 * Lays environment variables over a configuration. Each entry of the field table supplies a name,
 * from which the variable's name is built, and a member pointer, whose type decides whether the
 * text is stored as it stands or decoded as an integer. Results gather in a copy that replaces the
 * target only once the last field has passed.
 */
#include "conf/env_overrides.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>

#include "base/ascii.h"
#include "conf/config_fields.h"

namespace conf {
namespace {

std::optional<int64_t> DecodeInteger(std::string_view text) {
  int64_t number = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, number);
  // from_chars stops at the first character it cannot use, so "80x" gives 80 with stop short of
  // end and is refused here.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return number;
}

}  // namespace

Environment ProcessEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::string EnvVariableName(std::string_view key) {
  return std::string(kEnvPrefix) + base::ToUpper(key);
}

base::Result<std::vector<std::string>> ApplyEnvOverrides(const Environment& environment,
                                                         config& target) {
  config scratch = target;
  std::vector<std::string> applied;
  for (const ConfigField& field : ConfigFields()) {
    std::string name = EnvVariableName(field.name);
    std::optional<std::string> value = environment(name);
    // A variable set to empty is not skipped, so on an integer field it fails to decode.
    if (!value) continue;
    if (auto member = std::get_if<std::string config::*>(&field.member)) {
      scratch.*(*member) = std::move(*value);
    } else if (std::optional<int64_t> number = DecodeInteger(*value)) {
      scratch.*std::get<int64_t config::*>(field.member) = *number;
    } else {
      return base::Error{"environment variable " + name + " (" + std::string(field.name) +
                         ") must be a decimal integer"};
    }
    applied.push_back(std::move(name));
  }
  target = std::move(scratch);
  return applied;
}

}  // namespace conf
