#pragma once

#include <optional>
#include <string>

#include "base/result.h"

namespace base {

// ReadRegularFile returns every byte of the regular file at path. Anything else is refused
// before a byte is read, so that a FIFO or a device never holds the caller in a read: the
// reason then says "not a regular file" and what it is, with the code EISDIR for a directory
// and EINVAL otherwise. A file that cannot be opened or read fails with the system's reason and
// the errno value as the code (ENOENT for a file that does not exist).
Result<std::string> ReadRegularFile(const std::string& path);

// ReadFileContents is ReadRegularFile for callers to which a file that cannot be read is simply
// absent (a source file for a listing, a stored picture): it returns nothing then.
std::optional<std::string> ReadFileContents(const std::string& path);

}  // namespace base
