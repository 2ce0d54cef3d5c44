#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/result.h"

namespace web {

// kMaxSessionDepth bounds how deeply lists and maps nest in session values, the values map
// itself counting as the first level. Reading, copying and printing JSON values recurse once
// per level, on connection stacks of fixed size.
constexpr std::size_t kMaxSessionDepth = 32;

// CheckSessionValues reads CBOR bytes (RFC 8949) as session values without building them and
// fails with the reason when they are not acceptable: they must be one well-formed map,
// nested no deeper than kMaxSessionDepth, whose text strings and keys are all UTF-8 (a JSON
// value holding anything else throws when it is printed).
base::Result<void> CheckSessionValues(std::span<const std::uint8_t> cbor);

}  // namespace web
