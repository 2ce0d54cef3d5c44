#include "conf/config_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "conf/config_binder.h"
#include "conf/toml_decoder.h"

namespace conf {
namespace {

base::Error SystemError(const std::string& path) {
  return base::Error{path + ": " + std::strerror(errno), errno};
}

// ReadWholeFile reads the file into content. Reading a directory fails (EISDIR), so a
// directory that carries a candidate's name is passed over like a missing file.
base::Result<void> ReadWholeFile(const std::string& path, std::string& content) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemError(path);
  char buffer[8192];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      base::Error error = SystemError(path);
      ::close(fd);
      return error;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return {};
}

}  // namespace

base::Result<void> DecodeConfigFile(const std::string& path, config& target) {
  std::string content;
  if (base::Result<void> read = ReadWholeFile(path, content); !read) return read;
  base::Result<TomlDocument> decoded = DecodeToml(content);
  if (!decoded) return base::Error{path + ": " + decoded.Err().message};
  base::Result<void> bound = BindConfig(*decoded, target);
  if (!bound) return base::Error{path + ": " + bound.Err().message};
  return {};
}

}  // namespace conf
