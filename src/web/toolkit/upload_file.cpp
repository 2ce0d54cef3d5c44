#include "web/toolkit/upload_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace web {
namespace {

// kNameBytes random bytes make a name no client can guess or collide with.
constexpr std::size_t kNameBytes = 16;
// An existing entry of the same name is drawn around this many times before giving up.
constexpr int kCreateAttempts = 4;

base::Error SystemError(std::string_view what, int error) {
  return base::Error{std::string(what) + ": " + std::strerror(error), error};
}

// RandomName returns kNameBytes random bytes in hexadecimal; it fails with the errno when the
// system's random source does.
base::Result<std::string> RandomName() {
  std::array<unsigned char, kNameBytes> bytes{};
  if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    return SystemError("cannot draw an upload file name", errno);
  }
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string name;
  for (unsigned char byte : bytes) {
    name.push_back(kDigits[byte >> 4]);
    name.push_back(kDigits[byte & 0xf]);
  }
  return name;
}

}  // namespace

base::Result<UploadFile> UploadFile::Create(const std::string& directory) {
  int error = EEXIST;
  for (int attempt = 0; attempt < kCreateAttempts && error == EEXIST; ++attempt) {
    base::Result<std::string> name = RandomName();
    if (!name) return std::move(name).Err();
    std::string path = directory + "/" + *name;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) return UploadFile(base::UniqueFd(fd), std::move(path));
    error = errno;
  }
  return SystemError("cannot create an upload file in " + directory, error);
}

UploadFile::UploadFile(UploadFile&& other) noexcept
    : fd_(std::move(other.fd_)), path_(std::exchange(other.path_, {})) {}

UploadFile& UploadFile::operator=(UploadFile&& other) noexcept {
  if (this != &other) {
    Remove();
    fd_ = std::move(other.fd_);
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

UploadFile::~UploadFile() { Remove(); }

base::Result<void> UploadFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_.Get(), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return SystemError("cannot write " + path_, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

void UploadFile::Remove() {
  Close();
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

}  // namespace web
