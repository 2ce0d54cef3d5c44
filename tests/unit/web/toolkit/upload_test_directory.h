#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

namespace web {

// UploadTestDirectory is a fresh private directory for a test's uploads, removed with all it
// holds when the test ends.
class UploadTestDirectory {
 public:
  UploadTestDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "uploads-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  UploadTestDirectory(const UploadTestDirectory&) = delete;
  UploadTestDirectory& operator=(const UploadTestDirectory&) = delete;
  ~UploadTestDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::string& Path() const { return path_; }

  // Entries lists the names in the directory.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::string path_;
};

}  // namespace web
