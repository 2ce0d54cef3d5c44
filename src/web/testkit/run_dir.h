#pragma once

#include <string>
#include <string_view>

namespace web::testkit {

// RunDir is a temporary run directory (conf/, public/, static/) removed when it goes away.
class RunDir {
 public:
  RunDir();
  ~RunDir();
  RunDir(const RunDir&) = delete;
  RunDir& operator=(const RunDir&) = delete;

  const std::string& Path() const { return path_; }
  // Write creates the file at the relative path (and its folders) with the content.
  void Write(std::string_view relative, std::string_view content) const;
  // Mkdir creates the folder at the relative path.
  void Mkdir(std::string_view relative) const;

 private:
  std::string path_;
};

// ReadFile returns the whole content of a file, or an empty text when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace web::testkit
