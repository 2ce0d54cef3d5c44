#pragma once

#include <optional>
#include <string>

#include "conf/config.h"
#include "conf/config_error.h"

namespace conf {

// DecodeConfigFile reads the whole file at path, decodes it as TOML and binds its top-level
// keys to target (see BindConfig). It returns the reason when the file cannot be read, is not
// in the accepted TOML form or holds a value of the wrong type; target is then unchanged.
std::optional<ConfigError> DecodeConfigFile(const std::string& path, config& target);

}  // namespace conf
