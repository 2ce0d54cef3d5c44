#include "web/transport/http_connection.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "base/ascii.h"
#include "log/standard_log.h"
#include "web/diagnostics/failure_message.h"
#include "web/http/date_header.h"
#include "web/http/http_response.h"
#include "web/transport/connection_body.h"
#include "web/transport/connection_stages.h"
#include "web/transport/connection_timer.h"
#include "web/transport/deadline.h"
#include "web/transport/fiber.h"
#include "web/transport/fiber_stack.h"
#include "web/transport/pooled_stack.h"
#include "web/transport/request_reader.h"
#include "web/transport/socket_sink.h"

namespace web {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// PeerAddress names the client as the logs show it: an IPv4-mapped address as plain IPv4, an
// IPv6 one in brackets; empty when the socket no longer knows.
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

// WriteErrorAnswer sends a plain-text error for a request that cannot be served.
void WriteErrorAnswer(SocketSink& sink, std::string_view status_line, std::string_view body) {
  std::string answer = "HTTP/1.1 ";
  answer.append(status_line);
  answer.append("\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\nDate: ");
  answer.append(CurrentDateHeader());
  answer.append("\r\n\r\n");
  answer.append(body);
  sink.Write({answer});
}

// ReportConnectionFailure notes a connection that ended by an exception; the other
// connections go on.
void ReportConnectionFailure(std::exception_ptr failure) {
  if (!failure) return;
  try {
    logging::StdLog().Printf("http: connection failed: {}", FailureMessage(failure));
  } catch (...) {
    // Out of memory even for the report: the connection is gone all the same.
  }
}

// Connection is one client's socket and what it keeps from one request to the next: the bytes
// read beyond the last request, the peer's address, the timer, its slot in the registry. It
// lives on the heap. Waiting for a request's first byte it holds no fiber (Park); once bytes
// come it gets one (Wake), which runs a Turn until the connection must wait again or ends.
class Connection {
 public:
  Connection(tcp::socket socket, ConnectionRegistry::Reservation reservation,
             const ConnectionHost& host, std::size_t thread)
      : reservation_(std::move(reservation)),
        socket_(std::move(socket)),
        member_(host.registry, thread, socket_),
        host_(host),
        executor_(static_cast<asio::io_context&>(
                      asio::query(socket_.get_executor(), asio::execution::context))
                      .get_executor()),
        peer_(PeerAddress(socket_)),
        timer_(socket_) {}

  // Park waits for the first byte of the next request, within the read limit on a new
  // connection and the idle limit on a kept-alive one. A draining connection ends instead.
  static void Park(std::unique_ptr<Connection> self) {
    self->member_.Slot().idle = true;
    if (!self->kept_alive_) {
      Wait(std::move(self));
      return;
    }
    // A client sends its next request only once it has read our answer, so a read made at once
    // mostly finds nothing and costs a system call for it; letting the thread's other ready
    // connections go first gives the request time to arrive.
    asio::io_context::executor_type executor = self->executor_;
    asio::post(executor, [self = std::move(self)]() mutable { Wait(std::move(self)); });
  }

 private:
  friend class Turn;

  // Wait reads the first bytes of a request into the buffer.
  static void Wait(std::unique_ptr<Connection> self) {
    Connection& connection = *self;
    if (connection.member_.Slot().draining) return;
    const ServerOptions& options = connection.host_.options;
    connection.timer_.Begin(
        DeadlineAfter(connection.kept_alive_ ? options.idle_timeout : options.read_timeout));
    connection.socket_.async_read_some(
        RequestReader::FirstBytesRoom(connection.buffer_),
        [self = std::move(self)](boost::system::error_code error, std::size_t got) mutable {
          Arrived(std::move(self), error, got);
        });
  }

  // Arrived takes the outcome of the wait: bytes are served in a fiber; a read that failed
  // ends the connection, in a fiber only when the failure is answered.
  static void Arrived(std::unique_ptr<Connection> self, boost::system::error_code error,
                      std::size_t got) {
    self->member_.Slot().idle = false;
    self->timer_.End(error);
    self->buffer_.commit(got);
    if (error && !HeadRefusal(error, false)) return;
    Wake(std::move(self), error);
  }

  // Wake runs a Turn in a fiber on a stack of the thread's pool, then parks the connection
  // when the turn leaves it waiting for a request; first_error is a failed wait to answer.
  static void Wake(std::unique_ptr<Connection> self, boost::system::error_code first_error);

  // First, so that the connection is counted until all else of it is gone.
  ConnectionRegistry::Reservation reservation_;
  tcp::socket socket_;
  ConnectionRegistry::Member member_;
  const ConnectionHost& host_;
  // The socket's own, without the cost of its type-erased wrapper.
  const asio::io_context::executor_type executor_;
  const std::string peer_;
  ConnectionTimer timer_;
  boost::beast::flat_buffer buffer_;
  // Whether a request has been answered and the connection kept alive for the next.
  bool kept_alive_ = false;
};

// Turn is one stay of a connection in a fiber: it serves the requests whose bytes have come, one
// after another through the stages, until the connection must wait for the next request's first
// byte or ends.
class Turn {
 public:
  Turn(Connection& connection, Fiber& fiber)
      : connection_(connection),
        fiber_(fiber),
        sink_(connection.socket_, fiber, connection.timer_, connection.host_.options.write_timeout),
        reader_(connection.socket_, fiber, connection.timer_, connection.host_.options,
                connection.buffer_) {}

  // Run serves requests, after answering first_error if it is one; true when the connection is
  // to wait for its next request, false when it is done.
  bool Run(boost::system::error_code first_error) {
    if (first_error) {
      Refuse(*HeadRefusal(first_error, false));
      return false;
    }
    for (;;) {
      switch (ServeOne()) {
        case Next::kRequest:
          connection_.kept_alive_ = true;
          reader_.Trim();
          continue;
        case Next::kWait:
          return true;
        case Next::kEnd:
          return false;
      }
    }
  }

 private:
  // Next is what follows a request: the next request, a wait for its first byte, or the end.
  enum class Next { kRequest, kWait, kEnd };

  // ServeOne takes one request through the stages.
  Next ServeOne() {
    RequestParser parser;
    if (boost::system::error_code error = reader_.ReadHead(parser)) {
      if (error == asio::error::would_block) return Next::kWait;
      if (std::optional<Refusal> refusal = HeadRefusal(error, true)) Refuse(*refusal);
      return Next::kEnd;
    }
    Request request = RequestFromHead(parser.get(), connection_.peer_);
    if (std::optional<Refusal> refusal = Admit(request)) {
      Refuse(*refusal);
      return Next::kEnd;
    }
    ConnectionSlot& slot = connection_.member_.Slot();
    bool expect_continue = request.version >= 11 &&
                           base::EqualFold(request.headers.Get("Expect"), "100-continue") &&
                           !parser.is_done();
    ConnectionBody body(reader_, parser, sink_, expect_continue);
    request.SetBodySource(&body);
    HttpResponse response(sink_, {.head = request.method == "HEAD",
                                  .version = request.version,
                                  .keep_alive = parser.get().keep_alive(),
                                  .stopping = &slot.draining,
                                  .unread_body = parser.is_done() ? nullptr : &body});
    // HTTP/1.0 knows no Transfer-Encoding, so a peer of that version may frame this message
    // differently: answer it, then close (RFC 9112 section 6.1).
    if (request.version == 10 && request.headers.Has("Transfer-Encoding")) response.CloseAfter();
    if (!Serve(connection_.host_.handler, response, request, connection_.peer_)) {
      return Next::kEnd;
    }
    if (FinishKeepsAlive(response, slot.draining)) return Next::kRequest;
    Close();
    return Next::kEnd;
  }

  // Refuse answers a request that is not served, then closes.
  void Refuse(const Refusal& refusal) {
    WriteErrorAnswer(sink_, refusal.status_line, refusal.body);
    Close();
  }

  // Close ends the connection after an answer. A client that took no byte of it for the write
  // limit is reset, so that what is queued for it goes at once (RFC 9293 section 3.6); any
  // other is closed without making the kernel reset it while it may still be sending: our side
  // is shut first and what arrives is read briefly and dropped.
  void Close() {
    tcp::socket& socket = connection_.socket_;
    boost::system::error_code error;
    if (sink_.TimedOut()) {
      socket.set_option(asio::socket_base::linger(true, 0), error);
      return;
    }
    socket.shutdown(tcp::socket::shutdown_send, error);
    if (error) return;
    connection_.timer_.Begin(DeadlineAfter(std::chrono::milliseconds(500)));
    char sink_buffer[4096];
    while (!error) {
      socket.async_read_some(asio::buffer(sink_buffer), fiber_.yield[error]);
      fiber_.Resumed();
    }
    connection_.timer_.End(error);
  }

  Connection& connection_;
  Fiber& fiber_;
  SocketSink sink_;
  RequestReader reader_;
};

void Connection::Wake(std::unique_ptr<Connection> self, boost::system::error_code first_error) {
  RefusalLog& refusals = self->host_.refusals;
  asio::io_context::executor_type executor = self->executor_;
  const std::size_t headroom =
      self->kept_alive_ ? FiberStack::kConnectionHeadroom : FiberStack::kFirstRequestHeadroom;
  try {
    asio::spawn(
        executor, std::allocator_arg, PooledStack(headroom),
        [self = std::move(self), first_error](asio::yield_context yield) mutable {
          Fiber fiber(yield);
          bool wait = Turn(*self, fiber).Run(first_error);
          if (wait) {
            Park(std::move(self));
          } else {
            self.reset();
          }
        },
        ReportConnectionFailure);
  } catch (const std::bad_alloc&) {
    // No stack that leaves the room the event loops need: this connection is closed, the
    // others go on.
    refusals.Refused(RefusalLog::kNoMemory);
    return;
  }
  refusals.Served();
}

}  // namespace

void ServeConnection(tcp::socket socket, ConnectionRegistry::Reservation reservation,
                     const ConnectionHost& host, std::size_t thread) {
  boost::system::error_code mode_error;
  socket.non_blocking(true, mode_error);  // the sink's writes must never hold the thread
  if (mode_error) return;
  Connection::Park(
      std::make_unique<Connection>(std::move(socket), std::move(reservation), host, thread));
}

}  // namespace web
