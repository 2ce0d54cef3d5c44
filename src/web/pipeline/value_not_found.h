#pragma once

#include <stdexcept>
#include <string>
#include <typeinfo>

#include "web/diagnostics/type_name.h"

namespace web {

// ValueNotFound is raised when a handler declares an input that no registry can supply.
class ValueNotFound : public std::runtime_error {
 public:
  explicit ValueNotFound(const std::type_info& type)
      : std::runtime_error("Value not found for type " + TypeName(type)) {}
};

}  // namespace web
