#include "conf/config_file.h"

#include <cerrno>
#include <cstring>

#include "base/file_contents.h"
#include "conf/config_binder.h"
#include "conf/toml_decoder.h"

namespace conf {
namespace {

base::Error SystemError(const std::string& path) {
  return base::Error{path + ": " + std::strerror(errno), errno};
}

}  // namespace

base::Result<void> DecodeConfigFile(const std::string& path, config& target) {
  // Reading a directory fails (EISDIR), so a directory that carries a candidate's name is
  // passed over like a missing file.
  const std::optional<std::string> content = base::ReadFileContents(path);
  if (!content) return SystemError(path);
  base::Result<TomlDocument> decoded = DecodeToml(*content);
  if (!decoded) return base::Error{path + ": " + decoded.Err().message};
  base::Result<void> bound = BindConfig(*decoded, target);
  if (!bound) return base::Error{path + ": " + bound.Err().message};
  return {};
}

}  // namespace conf
