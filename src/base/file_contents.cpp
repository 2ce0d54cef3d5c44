#include "base/file_contents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/unique_fd.h"

namespace base {
namespace {

Error SystemError(int code) { return Error{std::strerror(code), code}; }

// KindOf names a file type that is not a regular file.
std::string_view KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "of an unknown type";
}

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

Result<std::string> ReadRegularFile(const std::string& path) {
  // O_NONBLOCK keeps the open itself from waiting for a FIFO's writer; the type is then taken
  // from the descriptor, not the name, so that nothing can be swapped in between.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.Valid()) return SystemError(errno);
  struct stat status {};
  if (::fstat(fd.Get(), &status) != 0) return SystemError(errno);
  if (!S_ISREG(status.st_mode)) {
    return Error{"not a regular file (" + std::string(KindOf(status.st_mode)) + ")",
                 S_ISDIR(status.st_mode) ? EISDIR : EINVAL};
  }
  std::string content;
  if (!AppendAll(fd.Get(), content)) return SystemError(errno);
  return content;
}

std::optional<std::string> ReadFileContents(const std::string& path) {
  Result<std::string> content = ReadRegularFile(path);
  if (!content) return std::nullopt;
  return std::move(content).Value();
}

}  // namespace base
