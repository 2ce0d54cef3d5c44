#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace web::testkit {

// ChildProcess runs a program with arguments in a process group of its own, standard output and
// standard error in files; the whole group is killed when the object goes away.
class ChildProcess {
 public:
  // Setup is where the program runs: its working directory (empty: ours), variables added to
  // the inherited environment (less any TRELLIS_ settings of the developer's own), a limit on
  // its virtual memory in bytes (none: inherited), and in place of the output files, a
  // descriptor of ours to become its standard output or standard error (kClosed: none open).
  struct Setup {
    std::string working_dir;
    std::map<std::string, std::string> environment;
    std::optional<long long> address_space_limit;
    std::optional<int> stdout_fd;
    std::optional<int> stderr_fd;
  };
  static constexpr int kClosed = -1;

  // The program is looked up on PATH when it holds no "/". Output files are truncated.
  ChildProcess(std::vector<std::string> argv, const std::string& stdout_path,
               const std::string& stderr_path, const Setup& setup = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Wait waits for the program to end and returns its exit status (128+signal when killed), or
  // -1 when it is still running at the timeout.
  int Wait(std::chrono::milliseconds timeout);
  // Kill kills the process group and reaps the program.
  void Kill();
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// RunProgram runs the program to its end, killing it after the timeout, and returns its exit
// status (-1 on timeout) and its standard output.
struct ProgramRun {
  int status = -1;
  std::string out;
};
ProgramRun RunProgram(std::vector<std::string> argv, std::chrono::milliseconds timeout,
                      const std::string& stderr_path = "/dev/null");

// FindOnPath returns the full path of the program of that name on PATH, or "".
std::string FindOnPath(const std::string& name);

}  // namespace web::testkit
