// RequestLog: one line per request in the common log format, written at once to a file.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

namespace peer_site {

class RequestLog {
 public:
  explicit RequestLog(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {
    if (file_ == nullptr) {
      std::perror(path.c_str());
      return;
    }
    // Unbuffered, as the other servers write: every line is a write when the request ends.
    std::setvbuf(file_, nullptr, _IONBF, 0);
  }
  ~RequestLog() {
    if (file_ != nullptr) std::fclose(file_);
  }
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  // Line writes the request's line; stdio's lock keeps lines of several threads whole.
  void Line(const std::string& remote, const std::string& method, const std::string& target,
            int status, std::size_t bytes) {
    if (file_ == nullptr) return;
    char when[32];
    std::time_t now = std::time(nullptr);
    std::tm local;
    localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%d/%b/%Y:%H:%M:%S %z", &local);
    std::fprintf(file_, "%s - - [%s] \"%s %s HTTP/1.1\" %d %zu \"-\" \"-\"\n", remote.c_str(), when,
                 method.c_str(), target.c_str(), status, bytes);
  }

 private:
  std::FILE* file_;
};

}  // namespace peer_site
