#pragma once

#include <optional>
#include <string>

namespace base {

// ReadFileContents returns every byte of the file at path, or nothing when it cannot be opened
// or read, with errno saying why. A directory cannot be read (EISDIR).
std::optional<std::string> ReadFileContents(const std::string& path);

}  // namespace base
