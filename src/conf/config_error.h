#pragma once

#include <string>

namespace conf {

// ConfigError says why a configuration file was not taken: the file, the line and key where
// decoding stopped, and the reason. It never quotes a value, so it can be logged without
// showing a password or secret.
struct ConfigError {
  std::string message;
  // The file does not exist: the loader passes over it without a word.
  bool missing = false;
};

}  // namespace conf
