#include "web/transport/stop_signal_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>
#include <utility>

#include "base/duration.h"
#include "log/standard_log.h"

namespace web {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT};

// The handler only writes the signal's number into this pipe; the watching thread reads it.
int wake_read = -1;
int wake_write = -1;
std::atomic<int> signals_seen{0};

std::mutex armed_mutex;
std::function<void()> armed_stop;  // empty while no watch is armed
std::chrono::steady_clock::duration armed_limit{};

// EndBySignal ends the process as the signal's default action does.
[[noreturn]] void EndBySignal(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t only{};
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  // Only reached when the signal's default action did not end the process; _exit, as after any
  // signal, because the serving threads are still running.
  ::_exit(128 + signal);
}

void OnStopSignal(int signal) {
  int saved_errno = errno;
  if (signals_seen.fetch_add(1) > 0) {
    // A second signal: the default action, once this handler returns and unblocks it.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  } else {
    char number = static_cast<char>(signal);
    ssize_t ignored = ::write(wake_write, &number, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

void Watch() {
  char number = 0;
  while (::read(wake_read, &number, 1) < 0 && errno == EINTR) {
  }
  std::chrono::steady_clock::duration limit;
  {
    std::lock_guard lock(armed_mutex);
    if (!armed_stop) EndBySignal(number);
    armed_stop();
    limit = armed_limit;
  }
  if (limit <= limit.zero()) return;
  std::this_thread::sleep_for(limit);
  logging::StdLog().Printf("http: shutdown timeout: the server did not stop within {}; exiting",
                           base::FormatDuration(limit));
  // _exit from this thread: the serving threads that did not stop still use what exit would
  // destroy.
  ::_exit(1);
}

// Start installs the handlers and starts the watching thread, once per process.
void Start() {
  static std::once_flag started;
  std::call_once(started, [] {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    wake_read = fds[0];
    wake_write = fds[1];
    std::thread(Watch).detach();
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
  });
}

}  // namespace

StopSignalWatch::StopSignalWatch(std::function<void()> stop,
                                 std::chrono::steady_clock::duration limit) {
  {
    std::lock_guard lock(armed_mutex);
    armed_stop = std::move(stop);
    armed_limit = limit;
  }
  Start();
}

StopSignalWatch::~StopSignalWatch() {
  std::lock_guard lock(armed_mutex);
  armed_stop = nullptr;
}

}  // namespace web
