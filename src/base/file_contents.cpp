#include "base/file_contents.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.h"

namespace base {
namespace {

// AppendAll appends what is left to read from fd to content; false, with errno set, when a read
// fails.
bool AppendAll(int fd, std::string& content) {
  char buffer[16384];
  while (true) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return false;
    if (count == 0) return true;
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

}  // namespace

std::optional<std::string> ReadFileContents(const std::string& path) {
  std::string content;
  int error = 0;
  {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) return std::nullopt;
    if (!AppendAll(fd.Get(), content)) error = errno;
  }
  // Set after the descriptor is closed, so that closing cannot overwrite it.
  if (error != 0) {
    errno = error;
    return std::nullopt;
  }
  return content;
}

}  // namespace base
