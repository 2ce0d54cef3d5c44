/*
 * Gives a test its own directory under the system's temporary directory and deletes the whole tree
 * with the object. Relative paths handed to the writing methods are resolved against that root.
 */
#include "web/testkit/run_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/file_contents.h"

namespace web::testkit {

RunDir::RunDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "trellis-test-XXXXXX").string();
  // mkdtemp fills in the X's in place, so path_ can only be taken from pattern after this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  Mkdir("conf");
  Mkdir("public");
  Mkdir("static");
}

RunDir::~RunDir() {
  // With an error_code, a failed removal is reported there instead of being thrown out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void RunDir::Write(std::string_view relative, std::string_view content) const {
  std::filesystem::path file = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void RunDir::Mkdir(std::string_view relative) const {
  std::filesystem::create_directories(std::filesystem::path(path_) / relative);
}

std::string ReadFile(const std::string& path) {
  return base::ReadFileContents(path).value_or(std::string());
}

}  // namespace web::testkit
