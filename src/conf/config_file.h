#pragma once

#include <string>

#include "base/result.h"
#include "conf/config.h"

namespace conf {

// DecodeConfigFile reads the whole file at path, decodes it as TOML and binds its top-level
// keys to target (see BindConfig). It fails with the reason, after the path, when the file
// cannot be read (the code is then the errno value, ENOENT for a file that does not exist), is
// not in the accepted TOML form or holds a value of the wrong type; target is then unchanged.
base::Result<void> DecodeConfigFile(const std::string& path, config& target);

}  // namespace conf
