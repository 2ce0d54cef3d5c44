#include "log/log_output.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>

namespace logging {
namespace {

// How often a long message looks again whether the pipe has room for it: poll only tells that
// one page is free.
constexpr std::chrono::milliseconds kRoomCheck(1);

// Append writes at the end of a file opened for appending. Given an offset, the write leaves the
// shared file position (and its lock) alone; RWF_APPEND still puts the bytes at the end, as the
// description's O_APPEND would.
ssize_t Append(int fd, const char* data, std::size_t size) {
  iovec piece{const_cast<char*>(data), size};
  ssize_t n = ::pwritev2(fd, &piece, 1, 0, RWF_APPEND);
  if (n < 0 && errno == EOPNOTSUPP) return ::write(fd, data, size);  // kernels before 4.16
  return n;
}

}  // namespace

LogOutput::~LogOutput() {
  if (write_fd_ >= 0 && write_fd_ != fd_) ::close(write_fd_);
}

void LogOutput::Classify() {
  kind_ = Kind::kFile;
  write_fd_ = fd_;
  struct stat status {};
  const bool described = ::fstat(fd_, &status) == 0;
  appends_ = described && S_ISREG(status.st_mode) && (::fcntl(fd_, F_GETFL) & O_APPEND) != 0;
  found_.store(described && S_ISREG(status.st_mode) ? Found::kRegularFile : Found::kOther,
               std::memory_order_release);
  if (!described) return;  // closed: every write fails, as it always did
  if (S_ISSOCK(status.st_mode)) {
    // send() is told not to wait call by call.
    kind_ = Kind::kSocket;
    non_blocking_ = true;
    return;
  }
  if (S_ISFIFO(status.st_mode)) {
    kind_ = Kind::kPipe;
  } else if (S_ISCHR(status.st_mode) && ::isatty(fd_)) {
    kind_ = Kind::kTerminal;
  } else {
    return;
  }
  // The inherited description is shared with the shell or the supervisor (and a terminal's with
  // every program on it), so its blocking mode is not ours to change. A pipe or a terminal
  // opened again through /proc gives a description of our own, non-blocking.
  std::string path = "/proc/self/fd/" + std::to_string(fd_);
  int own = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (own < 0) return;  // then each write waits until the output is writable, within the bound
  write_fd_ = own;
  non_blocking_ = true;
}

LogOutput::Outcome LogOutput::WriteAll(std::string_view message) const {
  const char* data = message.data();
  std::size_t left = message.size();
  // One write call per message; only an interrupted or short write makes us continue.
  while (left > 0) {
    ssize_t n = appends_ ? Append(fd_, data, left) : ::write(fd_, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Outcome::kFailed;
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return Outcome::kWritten;
}

LogOutput::Outcome LogOutput::WriteBounded(std::string_view message) {
  // A reader found behind on the last message costs the next ones no wait at all.
  Clock::time_point deadline = reader_behind_ ? Clock::now() : Clock::now() + bound_;
  // A pipe takes a write of up to PIPE_BUF bytes whole or not at all; a longer one starts only
  // when the pipe has room for all of it.
  if (kind_ == Kind::kPipe && message.size() > PIPE_BUF &&
      !WaitForPipeRoom(message.size(), deadline)) {
    reader_behind_ = true;
    return Outcome::kReaderBehind;
  }
  std::size_t done = 0;
  while (done < message.size()) {
    if (!non_blocking_ && !WaitWritable(deadline)) break;  // then the write itself may wait
    ssize_t n = WriteSome(message.data() + done, message.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      // Part of the line is out: the rest gets the whole bound again on every step, so that a
      // reader who keeps reading gets the line whole.
      deadline = Clock::now() + bound_;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (Clock::now() < deadline && WaitWritable(deadline)) continue;
      break;
    }
    return Outcome::kFailed;
  }
  reader_behind_ = done < message.size();
  return reader_behind_ ? Outcome::kReaderBehind : Outcome::kWritten;
}

ssize_t LogOutput::WriteSome(const char* data, std::size_t size) const {
  if (kind_ == Kind::kSocket) return ::send(write_fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  return ::write(write_fd_, data, size);
}

bool LogOutput::WaitWritable(Clock::time_point deadline) const {
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd ready{write_fd_, POLLOUT, 0};
    int n = ::poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (n > 0) return true;  // writable, or an error the write will tell
    if (n == 0 || errno != EINTR) return false;
  }
}

bool LogOutput::WaitForPipeRoom(std::size_t size, Clock::time_point deadline) const {
  int capacity = ::fcntl(write_fd_, F_GETPIPE_SZ);
  if (capacity <= 0) return true;
  // Room counts in pages: the page being read and the page last written may each be partly
  // used, so two pages are left out of what looks free.
  const long slack = 2 * ::sysconf(_SC_PAGESIZE);
  // A message longer than the pipe can hold goes in parts, each as soon as the reader has made
  // room for it.
  if (static_cast<long>(size) > capacity - slack) return true;
  for (;;) {
    int queued = 0;
    if (::ioctl(write_fd_, FIONREAD, &queued) != 0) return true;
    if (capacity - queued - slack >= static_cast<long>(size)) return true;
    if (Clock::now() + kRoomCheck > deadline) return false;
    std::this_thread::sleep_for(kRoomCheck);
  }
}

}  // namespace logging
