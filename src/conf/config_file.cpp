#include "conf/config_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <variant>

#include "conf/config_binder.h"
#include "conf/toml_decoder.h"

namespace conf {
namespace {

ConfigError SystemError(const std::string& path) {
  return ConfigError{.message = path + ": " + std::strerror(errno), .missing = errno == ENOENT};
}

// ReadWholeFile reads the file into content. Reading a directory fails (EISDIR), so a
// directory that carries a candidate's name is passed over like a missing file.
std::optional<ConfigError> ReadWholeFile(const std::string& path, std::string& content) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemError(path);
  char buffer[8192];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ConfigError error = SystemError(path);
      ::close(fd);
      return error;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return std::nullopt;
}

}  // namespace

std::optional<ConfigError> DecodeConfigFile(const std::string& path, config& target) {
  std::string content;
  if (auto error = ReadWholeFile(path, content)) return error;
  TomlDecodeResult decoded = DecodeToml(content);
  if (auto error = std::get_if<TomlError>(&decoded)) {
    return ConfigError{path + ": line " + std::to_string(error->line) + ": " + error->message};
  }
  std::optional<ConfigError> error = BindConfig(std::get<TomlDocument>(decoded), target);
  if (error) error->message = path + ": " + error->message;
  return error;
}

}  // namespace conf
