#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "conf/config.h"

namespace conf {

// Environment looks a variable up by name: its value, or nullopt when the variable is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

// ProcessEnvironment looks variables up in the environment of this process.
Environment ProcessEnvironment();

// kEnvPrefix begins the name of every variable that sets a configuration key.
inline constexpr std::string_view kEnvPrefix = "TRELLIS_";

// EnvVariableName is the variable that sets the key: kEnvPrefix and the key in upper case, so
// CookieSecret is set by TRELLIS_COOKIESECRET.
std::string EnvVariableName(std::string_view key);

// ApplyEnvOverrides sets each field of target whose variable the environment holds, over what
// the file gave: a string field takes the value's bytes as they stand (an empty value empties
// the field), an integer field a decimal integer in the signed 64-bit range ("-" allowed, no
// "+", no blanks). It returns the names of the variables applied, in field order. A value that
// does not decode fails with a message naming the variable and never its value, since it may be
// a secret; target is then unchanged.
base::Result<std::vector<std::string>> ApplyEnvOverrides(const Environment& environment,
                                                         config& target);

}  // namespace conf
