#include "web/http_connection.h"

#include <sys/sendfile.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/container/static_vector.hpp>
#include <boost/context/fiber.hpp>  // forced_unwind, for either fiber implementation

#include "log/standard_log.h"
#include "web/failure_message.h"
#include "web/fiber.h"
#include "web/http_response.h"
#include "web/request_target.h"
#include "web/stack_listing.h"

namespace web {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

constexpr std::size_t kHeaderLimit = 1 << 20;
// A body no handler read is drained up to this size so the connection can be reused.
constexpr std::size_t kDrainLimit = 256 << 10;

using Parser = http::request_parser<http::buffer_body>;

std::string PeerAddress(const tcp::socket& socket) {
  boost::system::error_code error;
  tcp::endpoint peer = socket.remote_endpoint(error);
  if (error) return "";
  asio::ip::address address = peer.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  std::string port = std::to_string(peer.port());
  if (address.is_v6()) return "[" + address.to_string() + "]:" + port;
  return address.to_string() + ":" + port;
}

// SocketSink writes response bytes to the connection, suspending the fiber while it waits.
class SocketSink final : public ByteSink {
 public:
  SocketSink(tcp::socket& socket, Fiber& fiber) : socket_(socket), fiber_(fiber) {}

  std::error_code Write(std::initializer_list<std::string_view> pieces) override {
    boost::container::static_vector<asio::const_buffer, 8> buffers;
    for (std::string_view piece : pieces) {
      if (!piece.empty()) buffers.push_back(asio::buffer(piece.data(), piece.size()));
    }
    // Most answers fit the socket's send buffer: they leave at once, without a trip through the
    // event loop; only what is left waits for the socket to take more.
    boost::system::error_code error;
    std::size_t sent = socket_.write_some(buffers, error);
    if (error == asio::error::would_block) {
      error = {};
      sent = 0;
    }
    if (error) return error;
    auto rest = buffers.begin();
    while (rest != buffers.end() && sent >= rest->size()) sent -= (rest++)->size();
    if (rest == buffers.end()) return {};
    *rest += sent;
    buffers.erase(buffers.begin(), rest);
    asio::async_write(socket_, buffers, fiber_.yield[error]);
    fiber_.Resumed();
    return error;
  }

  std::error_code SendFile(int fd, off_t offset, std::size_t count, std::size_t& sent) override {
    sent = 0;
    while (sent < count) {
      off_t position = offset + static_cast<off_t>(sent);
      ssize_t n = ::sendfile(socket_.native_handle(), fd, &position, count - sent);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      if (n == 0) return std::make_error_code(std::errc::io_error);  // the file got shorter
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return std::error_code(errno, std::generic_category());
      boost::system::error_code error;
      socket_.async_wait(tcp::socket::wait_write, fiber_.yield[error]);
      fiber_.Resumed();
      if (error) return error;
    }
    return {};
  }

 private:
  tcp::socket& socket_;
  Fiber& fiber_;
};

// ConnectionBody reads the body of the current request on demand.
class ConnectionBody final : public BodySource {
 public:
  ConnectionBody(tcp::socket& socket, boost::beast::flat_buffer& buffer, Parser& parser,
                 Fiber& fiber, bool expect_continue)
      : socket_(socket),
        buffer_(buffer),
        parser_(parser),
        fiber_(fiber),
        expect_continue_(expect_continue) {}

  bool ReadBody(std::string& out, std::size_t limit) override {
    return Read(limit, [&](std::string_view block) { out.append(block); });
  }

  // Drain reads and drops what is left of the body, up to limit bytes; false when more is left
  // or the body could not be read.
  bool Drain(std::size_t limit) {
    if (parser_.is_done()) return true;
    // A client that waits for "100 Continue" never got it: it sends no body.
    if (expect_continue_) return false;
    return Read(limit, [](std::string_view) {});
  }

  bool Done() const { return parser_.is_done(); }

 private:
  template <class Consume>
  bool Read(std::size_t limit, Consume consume) {
    if (expect_continue_) {
      expect_continue_ = false;
      static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      boost::system::error_code error;
      asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                        fiber_.yield[error]);
      fiber_.Resumed();
      if (error) return false;
    }
    std::size_t total = 0;
    char block[16384];
    while (!parser_.is_done()) {
      auto& body = parser_.get().body();
      body.data = block;
      body.size = sizeof block;
      boost::system::error_code error;
      http::async_read(socket_, buffer_, parser_, fiber_.yield[error]);
      fiber_.Resumed();
      if (error == http::error::need_buffer) error = {};
      if (error) return false;
      std::size_t got = sizeof block - body.size;
      if (total + got > limit) {
        consume(std::string_view(block, limit - total));
        return false;
      }
      total += got;
      consume(std::string_view(block, got));
    }
    return true;
  }

  tcp::socket& socket_;
  boost::beast::flat_buffer& buffer_;
  Parser& parser_;
  Fiber& fiber_;
  bool expect_continue_;
};

// WriteErrorAnswer sends a plain-text error for a request that cannot be served.
void WriteErrorAnswer(tcp::socket& socket, Fiber& fiber, std::string_view status_line,
                      std::string_view body) {
  std::string answer = "HTTP/1.1 ";
  answer.append(status_line);
  answer.append("\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n");
  answer.append(body);
  boost::system::error_code error;
  asio::async_write(socket, asio::buffer(answer), fiber.yield[error]);
  fiber.Resumed();
}

// CloseGracefully ends the connection without making the kernel reset it while the client may
// still be sending: our side is shut first and what arrives is read briefly and dropped.
void CloseGracefully(tcp::socket& socket, Fiber& fiber) {
  boost::system::error_code error;
  socket.shutdown(tcp::socket::shutdown_send, error);
  if (error) return;
  asio::steady_timer timer(socket.get_executor(), std::chrono::milliseconds(500));
  timer.async_wait([&socket](boost::system::error_code cancelled) {
    if (cancelled) return;  // the socket may be gone by then
    boost::system::error_code ignored;
    socket.cancel(ignored);
  });
  char sink[4096];
  for (;;) {
    socket.async_read_some(asio::buffer(sink), fiber.yield[error]);
    fiber.Resumed();
    if (error) break;
  }
  timer.cancel();
}

// ReadHeader feeds the parser from what is buffered, then from the socket, until the request's
// header is complete: the steps of beast's header read, without its layers of composed
// operations on the hot path.
boost::system::error_code ReadHeader(tcp::socket& socket, boost::beast::flat_buffer& buffer,
                                     Parser& parser, Fiber& fiber) {
  boost::system::error_code error;
  for (;;) {
    if (buffer.size() > 0) {
      buffer.consume(parser.put(buffer.data(), error));
      if (error != http::error::need_more) {
        if (error || parser.is_header_done()) return error;
        continue;
      }
    }
    std::size_t room = boost::beast::read_size(buffer, 65536);
    if (room == 0) return http::error::buffer_overflow;
    std::size_t got = socket.async_read_some(buffer.prepare(room), fiber.yield[error]);
    fiber.Resumed();
    if (error == asio::error::eof) {
      if (!parser.got_some()) return http::error::end_of_stream;
      parser.put_eof(error);
      return error;
    }
    if (error) return error;
    buffer.commit(got);
  }
}

bool IsQuietEnd(const boost::system::error_code& error) {
  return error == http::error::end_of_stream || error == asio::error::eof ||
         error == asio::error::connection_reset || error == asio::error::broken_pipe ||
         error == http::error::partial_message || error == asio::error::operation_aborted;
}

// UnsupportedTransferCoding reports a Transfer-Encoding other than exactly "chunked".
bool UnsupportedTransferCoding(const HeaderMap& headers) {
  const std::string* coding = headers.Find("Transfer-Encoding");
  if (coding == nullptr) return false;
  std::string_view value = *coding;
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return !EqualFold(value, "chunked");
}

}  // namespace

void ServeConnection(tcp::socket& socket, asio::yield_context yield,
                     const RequestHandler& handler, const ServerOptions& options,
                     ConnectionSlot& slot) {
  Fiber fiber(yield);
  boost::beast::flat_buffer buffer;
  std::string peer = PeerAddress(socket);
  SocketSink sink(socket, fiber);
  boost::system::error_code mode_error;
  socket.non_blocking(true, mode_error);  // the sink's writes must never hold the thread
  if (mode_error) return;
  for (;;) {
    Parser parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(boost::none);
    boost::system::error_code error = ReadHeader(socket, buffer, parser, fiber);
    if (error) {
      if (error == http::error::header_limit) {
        WriteErrorAnswer(socket, fiber, "431 Request Header Fields Too Large",
                         "431 Request Header Fields Too Large");
        CloseGracefully(socket, fiber);
      } else if (!IsQuietEnd(error)) {
        WriteErrorAnswer(socket, fiber, "400 Bad Request", "400 Bad Request");
        CloseGracefully(socket, fiber);
      }
      return;
    }
    auto& message = parser.get();
    Request request;
    request.method.assign(message.method_string());
    request.target.assign(message.target());
    request.version = message.version() >= 11 ? 11 : 10;
    request.remote_addr = peer;
    for (const auto& field : message) request.headers.Add(field.name_string(), field.value());

    std::optional<RequestTarget> target = ParseRequestTarget(request.target);
    std::string_view refusal;
    if (!target) {
      refusal = "400 Bad Request";
    } else if (UnsupportedTransferCoding(request.headers)) {
      WriteErrorAnswer(socket, fiber, "501 Not Implemented", "Unsupported transfer encoding");
      CloseGracefully(socket, fiber);
      return;
    } else if (request.version >= 11 && !request.headers.Has("Host")) {
      refusal = "400 Bad Request: missing required Host header";
    } else if (request.headers.Count("Host") > 1) {
      // Two hosts leave it open which site the request is for (RFC 9112 section 3.2).
      refusal = "400 Bad Request: too many Host headers";
    }
    if (!refusal.empty()) {
      WriteErrorAnswer(socket, fiber, "400 Bad Request", refusal);
      CloseGracefully(socket, fiber);
      return;
    }
    request.path = std::move(target->path);
    request.raw_query = std::move(target->raw_query);

    bool expect_continue = request.version >= 11 &&
                           EqualFold(request.headers.Get("Expect"), "100-continue") &&
                           !parser.is_done();
    ConnectionBody body(socket, buffer, parser, fiber, expect_continue);
    request.SetBodySource(&body);
    HttpResponse response(sink, {.head = request.method == "HEAD",
                                 .version = request.version,
                                 .keep_alive = message.keep_alive()});
    // A body too long to drain means the connection cannot be reused; say so in the answer.
    if (auto length = parser.content_length_remaining(); length && *length > kDrainLimit) {
      response.CloseAfter();
    }
    // HTTP/1.0 knows no Transfer-Encoding, so a peer of that version may frame this message
    // differently: answer it, then close (RFC 9112 section 6.1).
    if (request.version == 10 && request.headers.Has("Transfer-Encoding")) response.CloseAfter();
    std::exception_ptr failure;
    try {
      handler(response, request);
    } catch (const boost::context::detail::forced_unwind&) {
      throw;  // the fiber is being destroyed: let it unwind
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // A failure no recovery step caught: report it and drop the connection unanswered.
      logging::StdLog().Printf("http: panic serving {}: {}\n{}", peer, FailureMessage(failure),
                               StackListingOf(failure));
      return;
    }
    response.Finish();
    if (!response.KeepAlive()) {
      CloseGracefully(socket, fiber);
      return;
    }
    if (!body.Drain(kDrainLimit)) {
      CloseGracefully(socket, fiber);
      return;
    }
  }
}

}  // namespace web
