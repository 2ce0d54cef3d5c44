#include "web/transport/http_connection.h"

#include <optional>
#include <string>

#include "base/ascii.h"
#include "web/http/date_header.h"
#include "web/http/http_response.h"
#include "web/transport/connection_body.h"
#include "web/transport/connection_stages.h"
#include "web/transport/connection_timer.h"
#include "web/transport/deadline.h"
#include "web/transport/fiber.h"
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

// Connection serves the requests of one socket in turn, each through the stages.
class Connection {
 public:
  Connection(tcp::socket& socket, Fiber& fiber, const ServerOptions& options, ConnectionSlot& slot)
      : socket_(socket),
        fiber_(fiber),
        options_(options),
        slot_(slot),
        peer_(PeerAddress(socket)),
        timer_(socket),
        sink_(socket, fiber, timer_, options.write_timeout),
        reader_(socket, fiber, timer_, options) {}

  // Run serves requests until one ends the connection or the server stops. A new connection has
  // the read limit to send its first byte; a kept-alive one the idle limit.
  void Run(const RequestHandler& handler) {
    for (std::chrono::seconds first_byte_limit = options_.read_timeout;
         !slot_.draining && ServeOne(handler, first_byte_limit);
         first_byte_limit = options_.idle_timeout) {
      reader_.Trim();
    }
  }

 private:
  // ServeOne takes one request through the stages and tells whether the connection stays open
  // for the next.
  bool ServeOne(const RequestHandler& handler, std::chrono::seconds first_byte_limit) {
    RequestParser parser;
    if (boost::system::error_code error = reader_.ReadHead(parser, first_byte_limit, slot_.idle)) {
      if (std::optional<Refusal> refusal = HeadRefusal(error, reader_.Begun())) Refuse(*refusal);
      return false;
    }
    Request request = RequestFromHead(parser.get(), peer_);
    if (std::optional<Refusal> refusal = Admit(request)) {
      Refuse(*refusal);
      return false;
    }
    bool expect_continue = request.version >= 11 &&
                           base::EqualFold(request.headers.Get("Expect"), "100-continue") &&
                           !parser.is_done();
    ConnectionBody body(reader_, parser, sink_, expect_continue);
    request.SetBodySource(&body);
    HttpResponse response(sink_, {.head = request.method == "HEAD",
                                  .version = request.version,
                                  .keep_alive = parser.get().keep_alive(),
                                  .stopping = &slot_.draining,
                                  .unread_body = parser.is_done() ? nullptr : &body});
    // HTTP/1.0 knows no Transfer-Encoding, so a peer of that version may frame this message
    // differently: answer it, then close (RFC 9112 section 6.1).
    if (request.version == 10 && request.headers.Has("Transfer-Encoding")) response.CloseAfter();
    if (!Serve(handler, response, request, peer_)) return false;
    if (FinishKeepsAlive(response, slot_.draining)) return true;
    Close();
    return false;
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
    boost::system::error_code error;
    if (sink_.TimedOut()) {
      socket_.set_option(asio::socket_base::linger(true, 0), error);
      return;
    }
    socket_.shutdown(tcp::socket::shutdown_send, error);
    if (error) return;
    timer_.Begin(DeadlineAfter(std::chrono::milliseconds(500)));
    char sink_buffer[4096];
    while (!error) {
      socket_.async_read_some(asio::buffer(sink_buffer), fiber_.yield[error]);
      fiber_.Resumed();
    }
    timer_.End(error);
  }

  tcp::socket& socket_;
  Fiber& fiber_;
  const ServerOptions& options_;
  ConnectionSlot& slot_;
  const std::string peer_;
  ConnectionTimer timer_;
  SocketSink sink_;
  RequestReader reader_;
};

}  // namespace

void ServeConnection(tcp::socket& socket, asio::yield_context yield, const RequestHandler& handler,
                     const ServerOptions& options, ConnectionSlot& slot) {
  Fiber fiber(yield);
  boost::system::error_code mode_error;
  socket.non_blocking(true, mode_error);  // the sink's writes must never hold the thread
  if (mode_error) return;
  Connection(socket, fiber, options, slot).Run(handler);
}

}  // namespace web
