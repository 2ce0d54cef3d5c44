#include "web/testkit/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "web/testkit/run_dir.h"

namespace web::testkit {
namespace {

// StandardStream makes the descriptor the program's descriptor `target`, or closes that one.
void StandardStream(int fd, int target) {
  if (fd == ChildProcess::kClosed) {
    ::close(target);
  } else {
    ::dup2(fd, target);
  }
}

}  // namespace

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path == nullptr ? "" : path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

ChildProcess::ChildProcess(std::vector<std::string> argv, const std::string& stdout_path,
                           const std::string& stderr_path, const Setup& setup) {
  std::vector<char*> raw;
  for (std::string& argument : argv) raw.push_back(argument.data());
  raw.push_back(nullptr);
  // Settings a developer exported for their own server would override the test's configuration.
  std::vector<std::string> inherited_settings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable = *entry;
    if (variable.starts_with("TRELLIS_")) {
      inherited_settings.emplace_back(variable.substr(0, variable.find('=')));
    }
  }
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The child of a threaded test: until exec it ends only with _exit (127 or 126 as a shell
    // does), which runs none of the parent's at-exit work and flushes none of its buffers.
    ::setpgid(0, 0);
    if (!setup.working_dir.empty() && ::chdir(setup.working_dir.c_str()) != 0) ::_exit(127);
    for (const std::string& name : inherited_settings) ::unsetenv(name.c_str());
    for (const auto& [name, value] : setup.environment) ::setenv(name.c_str(), value.c_str(), 1);
    if (setup.address_space_limit) {
      rlimit limit{static_cast<rlim_t>(*setup.address_space_limit),
                   static_cast<rlim_t>(*setup.address_space_limit)};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    // Only the copies on 1 and 2 stay open in the program.
    int out = ::open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = ::open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    StandardStream(setup.stdout_fd.value_or(out), 1);
    StandardStream(setup.stderr_fd.value_or(err), 2);
    ::execvp(raw[0], raw.data());
    ::_exit(127);
  }
  // Set here too, so that the group exists before anyone kills it.
  ::setpgid(pid_, pid_);
}

ChildProcess::~ChildProcess() { Kill(); }

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (status_ < 0) {
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) break;
    status_ = -1;
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
  return -1;
}

void ChildProcess::Kill() {
  if (pid_ <= 0) return;
  // Helpers the program started stay in its group even after it ended.
  ::kill(-pid_, SIGKILL);
  if (status_ < 0) ::waitpid(pid_, &status_, 0);
}

ProgramRun RunProgram(std::vector<std::string> argv, std::chrono::milliseconds timeout,
                      const std::string& stderr_path) {
  RunDir scratch;
  const std::string out = scratch.Path() + "/stdout";
  ProgramRun run;
  {
    ChildProcess child(std::move(argv), out, stderr_path);
    run.status = child.Wait(timeout);
  }
  run.out = ReadFile(out);
  return run;
}

}  // namespace web::testkit
