#include "conf/config_file.h"

#include "base/file_contents.h"
#include "conf/config_binder.h"
#include "conf/toml_decoder.h"

namespace conf {

base::Result<void> DecodeConfigFile(const std::string& path, config& target) {
  // Only a regular file is read: a FIFO or a device with a candidate's name would otherwise
  // hold start-up in a read that may never end.
  const base::Result<std::string> content = base::ReadRegularFile(path);
  if (!content) return base::Error{path + ": " + content.Err().message, content.Err().code};
  base::Result<TomlDocument> decoded = DecodeToml(*content);
  if (!decoded) return base::Error{path + ": " + decoded.Err().message};
  base::Result<void> bound = BindConfig(*decoded, target);
  if (!bound) return base::Error{path + ": " + bound.Err().message};
  return {};
}

}  // namespace conf
