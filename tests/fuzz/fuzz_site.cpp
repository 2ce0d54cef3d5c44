/*
 * Builds the directory tree that the fuzz targets read, with the same secret text planted in three
 * places outside public/ and static/. The constructor lays it out once, through Get, so all inputs
 * of a run share one tree and must leave it unchanged. The destructor deletes it from the top
 * folder down.
 */
#include "fuzz/fuzz_site.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fuzz {
namespace {

void WriteFile(const std::string& path, std::string_view content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

const FuzzSite& FuzzSite::Get() {
  static const FuzzSite site;
  return site;
}

FuzzSite::FuzzSite() {
  std::string pattern = std::filesystem::temp_directory_path() / "trellis-fuzz-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Resolves symbolic links in the temporary path, so that prefix comparisons with paths the
  // kernel reports hold.
  top_ = std::filesystem::canonical(pattern);
  root_ = top_ + "/site";
  WriteFile(top_ + "/secret.txt", kSecret);
  WriteFile(root_ + "/secret.txt", kSecret);
  WriteFile(root_ + "/conf/config.ini", kSecret);
  WriteFile(root_ + "/public/index.html", "<html><body>public index</body></html>\n");
  WriteFile(root_ + "/public/hello.txt", std::string(100, 'h'));
  WriteFile(root_ + "/public/css/site.css", "body { color: black; }\n");
  WriteFile(root_ + "/public/docs/index.html", "<!DOCTYPE html><p>docs</p>\n");
  std::filesystem::create_directories(root_ + "/public/empty");
  WriteFile(root_ + "/static/templates/404.html", "<html><body>not found</body></html>\n");
  WriteFile(root_ + "/static/only.txt", "only in static\n");
  WriteFile(root_ + "/static/image", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0'));
  WriteFile(root_ + "/static/big.bin", std::string(5000, '\x01'));
  quiet_fd_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
}

FuzzSite::~FuzzSite() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(top_, ignored);
}

}  // namespace fuzz
