#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

namespace web {

// CountFlashes returns how many messages the flash lists under the keys of the values hold;
// a key that is absent or holds no list counts none.
std::size_t CountFlashes(const nlohmann::json& values, std::span<const std::string> keys);

// DropOldestFlashes removes count messages (all, when there are fewer) from those lists, one
// at a time from the front (the oldest end) of whichever list is longest then, so that every
// list keeps its newest messages longest. Emptied lists stay, as empty lists.
void DropOldestFlashes(nlohmann::json& values, std::span<const std::string> keys,
                       std::size_t count);

}  // namespace web
