#pragma once

#include <string>
#include <string_view>

namespace fuzz {

// FuzzSite is a temporary run directory for the targets that open files: public/ and static/
// with a few files (static/templates/404.html among them), and secret files in the run
// directory, in conf/ and in the folder above, which no request may ever reach. It is made on
// first use and removed when the process ends.
class FuzzSite {
 public:
  // The content of every secret file; it never belongs in an answer.
  static constexpr std::string_view kSecret = "fuzz-secret-3c1f9a";

  static const FuzzSite& Get();

  const std::string& Root() const { return root_; }  // the run directory, a real path
  std::string Public() const { return root_ + "/public"; }
  std::string Static() const { return root_ + "/static"; }
  // QuietFd is an open descriptor of /dev/null, for logs nobody reads.
  int QuietFd() const { return quiet_fd_; }

  FuzzSite(const FuzzSite&) = delete;
  FuzzSite& operator=(const FuzzSite&) = delete;

 private:
  FuzzSite();
  ~FuzzSite();

  std::string top_;
  std::string root_;
  int quiet_fd_ = -1;
};

}  // namespace fuzz
