#pragma once

#include <string>

namespace conf {

// ConfigError says why a configuration file was not taken. The text serves diagnosis only;
// the loader passes over a failed file without a message.
struct ConfigError {
  std::string message;
};

}  // namespace conf
