#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "web/http/byte_sink.h"

namespace testing_support {

// MemorySink keeps a response's bytes in memory, one entry per call, so that a test sees both
// what was sent and how it was split into writes. After fail_after successful calls every
// further call fails with broken_pipe and sends nothing, as a peer that has gone away would.
class MemorySink final : public web::ByteSink {
 public:
  // Sent is one call to the sink: the bytes it sent and whether they came from a file.
  struct Sent {
    std::string bytes;
    bool from_file = false;
  };

  // Write keeps the pieces as one call.
  base::Result<void> Write(std::initializer_list<std::string_view> pieces) override {
    if (Refuses()) return BrokenPipe();
    Sent& call = calls.emplace_back();
    for (std::string_view piece : pieces) call.bytes.append(piece);
    return {};
  }

  // SendFile reads the file's bytes into one call; a file shorter than count sends what it has.
  base::Result<void> SendFile(int fd, off_t offset, std::size_t count, std::size_t& sent) override {
    sent = 0;
    if (Refuses()) return BrokenPipe();
    Sent& call = calls.emplace_back();
    call.from_file = true;
    call.bytes.resize(count);
    while (sent < count) {
      ssize_t n =
          ::pread(fd, call.bytes.data() + sent, count - sent, offset + static_cast<off_t>(sent));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return base::Error{std::generic_category().message(errno), errno};
      if (n == 0) break;
      sent += static_cast<std::size_t>(n);
    }
    call.bytes.resize(sent);
    return {};
  }

  // Bytes returns everything sent, in order.
  std::string Bytes() const {
    std::string out;
    for (const Sent& call : calls) out.append(call.bytes);
    return out;
  }

  std::vector<Sent> calls;  // the calls that succeeded, in order
  std::size_t fail_after = std::numeric_limits<std::size_t>::max();
  std::size_t refused = 0;  // calls that failed

 private:
  static base::Error BrokenPipe() {
    return base::Error{std::generic_category().message(EPIPE), EPIPE};
  }

  bool Refuses() {
    if (calls.size() < fail_after) return false;
    ++refused;
    return true;
  }
};

}  // namespace testing_support
