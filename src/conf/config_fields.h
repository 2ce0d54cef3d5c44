#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "conf/config.h"

namespace conf {

// ConfigField names one field of config, by the key that sets it, and where it lives.
struct ConfigField {
  std::string_view name;
  std::variant<std::string config::*, int64_t config::*> member;
};

// ConfigFields lists every field of config in declaration order, the order in which a key that
// matches two of them ignoring case picks the first.
std::span<const ConfigField> ConfigFields();

}  // namespace conf
