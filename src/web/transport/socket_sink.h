#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <chrono>

#include "web/http/byte_sink.h"
#include "web/transport/connection_timer.h"
#include "web/transport/fiber.h"

namespace web {

// SocketSink writes response bytes to a connection's non-blocking socket, suspending the fiber
// while the socket takes no more; a write that makes no progress for the write limit fails with
// timed_out.
class SocketSink final : public ByteSink {
 public:
  SocketSink(boost::asio::ip::tcp::socket& socket, Fiber& fiber, ConnectionTimer& timer,
             std::chrono::seconds write_limit)
      : socket_(socket), fiber_(fiber), timer_(timer), write_limit_(write_limit) {}

  base::Result<void> Write(std::initializer_list<std::string_view> pieces) override;
  base::Result<void> SendFile(int fd, off_t offset, std::size_t count, std::size_t& sent) override;

  // TimedOut reports whether a write has failed for making no progress.
  bool TimedOut() const { return timed_out_; }

 private:
  // WaitWritable waits until the socket takes more bytes, within the write limit.
  boost::system::error_code WaitWritable();

  boost::asio::ip::tcp::socket& socket_;
  Fiber& fiber_;
  ConnectionTimer& timer_;
  std::chrono::seconds write_limit_;
  bool timed_out_ = false;
};

}  // namespace web
