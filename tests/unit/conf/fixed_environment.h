#pragma once

#include <map>
#include <optional>
#include <string>

#include "conf/env_overrides.h"

namespace conf {

// FixedEnvironment is an environment holding exactly the given variables, so a test does not
// depend on, or change, the variables of the process running it.
inline Environment FixedEnvironment(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
    auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

}  // namespace conf
