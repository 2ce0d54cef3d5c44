#pragma once

#include <cstddef>
#include <string>

namespace testing_support {

// OneByteParts returns the Range value "bytes=0-0,2-2,4-4,...": count disjoint one-byte ranges,
// all inside a file of 2 * count bytes.
inline std::string OneByteParts(std::size_t count) {
  std::string header = "bytes=";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) header += ',';
    header += std::to_string(2 * i) + "-" + std::to_string(2 * i);
  }
  return header;
}

}  // namespace testing_support
