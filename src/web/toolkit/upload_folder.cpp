#include "web/toolkit/upload_folder.h"

#include <filesystem>
#include <system_error>

namespace web {

base::Result<void> UploadFolder::Make() const {
  if (path_.empty()) return base::Error{"UploadDir is not set", 0};
  std::error_code error;
  std::filesystem::create_directories(path_, error);
  if (error) return base::Error{path_ + ": " + error.message(), error.value()};
  return {};
}

}  // namespace web
