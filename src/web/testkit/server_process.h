#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "web/testkit/child_process.h"
#include "web/testkit/run_dir.h"

namespace web::testkit {

// ServerProcess runs a built server executable in a run directory, with standard output and
// standard error captured in files, and kills it when it goes away.
class ServerProcess {
 public:
  struct Options {
    std::string binary;                              // the executable
    std::map<std::string, std::string> environment;  // added to the inherited environment
    bool wait_for_listening = true;
    int port = 0;  // when set, waiting for "listening on" also waits until the port accepts
    long long address_space_limit = 0;  // bytes of virtual memory (RLIMIT_AS); 0: inherited
    // Descriptors of ours in place of the output files, or ChildProcess::kClosed; waiting for
    // the listening line then needs `port`.
    std::optional<int> stdout_fd = std::nullopt;
    std::optional<int> stderr_fd = std::nullopt;
  };

  ServerProcess(const RunDir& dir, Options options);
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // WaitForOutput waits until standard output contains the text; false on timeout or exit.
  bool WaitForOutput(const std::string& text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Wait waits for the process to end and returns its exit status (128+signal when killed),
  // or -1 on timeout.
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  void Kill();

  std::string Stdout() const { return ReadFile(stdout_path_); }
  std::string Stderr() const { return ReadFile(stderr_path_); }
  pid_t Pid() const { return child_.Pid(); }

 private:
  std::string stdout_path_;
  std::string stderr_path_;
  ChildProcess child_;
};

// WaitUntilAccepting waits until a TCP connection to 127.0.0.1:port succeeds.
bool WaitUntilAccepting(int port, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace web::testkit
