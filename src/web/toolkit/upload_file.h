#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/unique_fd.h"

namespace web {

// UploadFile is a file being received into an upload directory under a random name of its
// own, created with O_CREAT|O_EXCL and mode 0600 so that it can neither replace nor follow an
// existing entry. It is removed when it goes away, unless it was released first.
class UploadFile {
 public:
  // Create makes a new empty file in directory. The error's code is the errno.
  static base::Result<UploadFile> Create(const std::string& directory);

  UploadFile(UploadFile&& other) noexcept;
  UploadFile& operator=(UploadFile&& other) noexcept;
  ~UploadFile();

  // Write appends bytes to the file. The error's code is the errno.
  base::Result<void> Write(std::string_view bytes);
  // Close closes the file; it stays until the UploadFile goes away or is released.
  void Close() { fd_ = base::UniqueFd(); }
  // Release leaves the file where it is when the UploadFile goes away.
  void Release() { path_.clear(); }

  // Path is where the file is.
  const std::string& Path() const { return path_; }

 private:
  UploadFile(base::UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  void Remove();

  base::UniqueFd fd_;
  std::string path_;  // empty once released
};

}  // namespace web
