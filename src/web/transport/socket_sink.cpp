#include "web/transport/socket_sink.h"

#include <sys/sendfile.h>

#include <boost/asio/error.hpp>
#include <boost/container/static_vector.hpp>
#include <cerrno>
#include <system_error>

#include "web/transport/deadline.h"

namespace web {

namespace asio = boost::asio;

namespace {

// SendError is a failed send as the sink reports it, from Asio's error (its socket errors are
// errno values) or from an errno value.
base::Error SendError(const boost::system::error_code& error) {
  return base::Error{error.message(), error.value()};
}

base::Error SendError(int code) { return base::Error{std::generic_category().message(code), code}; }

}  // namespace

base::Result<void> SocketSink::Write(std::initializer_list<std::string_view> pieces) {
  boost::container::static_vector<asio::const_buffer, 8> buffers;
  for (std::string_view piece : pieces) {
    if (!piece.empty()) buffers.push_back(asio::buffer(piece.data(), piece.size()));
  }
  // Most answers fit the socket's send buffer: they leave at once, without a trip through the
  // event loop; only what is left waits for the socket to take more.
  while (!buffers.empty()) {
    boost::system::error_code error;
    std::size_t sent = socket_.write_some(buffers, error);
    if (error == asio::error::would_block) {
      error = WaitWritable();
      sent = 0;
    }
    if (error) return SendError(error);
    auto rest = buffers.begin();
    while (rest != buffers.end() && sent >= rest->size()) sent -= (rest++)->size();
    if (rest != buffers.end()) *rest += sent;
    buffers.erase(buffers.begin(), rest);
  }
  return {};
}

base::Result<void> SocketSink::SendFile(int fd, off_t offset, std::size_t count,
                                        std::size_t& sent) {
  sent = 0;
  while (sent < count) {
    off_t position = offset + static_cast<off_t>(sent);
    ssize_t n = ::sendfile(socket_.native_handle(), fd, &position, count - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return SendError(EIO);  // the file got shorter
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return SendError(errno);
    if (boost::system::error_code error = WaitWritable()) return SendError(error);
  }
  return {};
}

boost::system::error_code SocketSink::WaitWritable() {
  boost::system::error_code error;
  timer_.Begin(DeadlineAfter(write_limit_));
  socket_.async_wait(asio::ip::tcp::socket::wait_write, fiber_.yield[error]);
  fiber_.Resumed();
  timer_.End(error);
  if (error == asio::error::timed_out) timed_out_ = true;
  return error;
}

}  // namespace web
