#pragma once

#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>

namespace fuzz {

// JsonDepth is how deeply the value nests, a scalar being 0 deep.
inline std::size_t JsonDepth(const nlohmann::json& value) {
  std::size_t deepest = 0;
  if (value.is_structured()) {
    for (const nlohmann::json& element : value) deepest = std::max(deepest, JsonDepth(element));
    ++deepest;
  }
  return deepest;
}

}  // namespace fuzz
