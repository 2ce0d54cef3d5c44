#pragma once

#include <string>
#include <utility>

#include "base/result.h"

namespace web {

// UploadFolder is the folder a site keeps uploaded files in, for the handlers that read
// (ReadMultipartForm) and serve (ServeUpload) them. A site provides one at start and makes it:
//   const auto& uploads = site.Provide<web::UploadFolder>(site.Config().UploadDir);
//   if (auto made = uploads.Make(); !made) logging::StartupFailure(made.Err().message);
class UploadFolder {
 public:
  explicit UploadFolder(std::string path) : path_(std::move(path)) {}

  const std::string& Path() const { return path_; }
  // Make creates the folder and its parents when missing; it fails with the path and the
  // system's reason, or for an empty path.
  base::Result<void> Make() const;

 private:
  std::string path_;
};

}  // namespace web
