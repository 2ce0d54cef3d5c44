#include "web/http/http_connection.h"

#include <boost/asio/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/context/fiber.hpp>  // forced_unwind, for either fiber implementation

#include "base/ascii.h"
#include "log/standard_log.h"
#include "web/diagnostics/failure_message.h"
#include "web/diagnostics/stack_listing.h"
#include "web/http/date_header.h"
#include "web/http/http_response.h"
#include "web/http/request_target.h"
#include "web/transport/connection_timer.h"
#include "web/transport/deadline.h"
#include "web/transport/fiber.h"
#include "web/transport/request_reader.h"
#include "web/transport/socket_sink.h"

namespace web {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// A body no handler read is drained up to this size so the connection can be reused.
constexpr std::size_t kDrainLimit = 256 << 10;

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

// ConnectionBody reads the body of the current request on demand.
class ConnectionBody final : public BodySource, public UnreadBody {
 public:
  ConnectionBody(RequestReader& reader, RequestParser& parser, SocketSink& sink,
                 bool expect_continue)
      : reader_(reader), parser_(parser), sink_(sink), expect_continue_(expect_continue) {}

  bool ReadBody(std::string& out, std::size_t limit) override {
    return Read(limit, [&](std::string_view block) {
      out.append(block);
      return true;
    });
  }

  bool ReadBodyBlocks(const std::function<bool(std::string_view)>& consume,
                      std::size_t limit) override {
    return Read(limit, consume);
  }

  // Settle drops what is left of the body, up to kDrainLimit bytes, so that the next request can
  // be read. A longer body is left unread, and so is one the client was never asked to send
  // (Expect: 100-continue): RFC 9110 section 10.1.1 leaves that client free to send it or not,
  // so where the next request would begin cannot be known. The connection then closes.
  bool Settle() override {
    const bool reusable = DropRest();
    settled_ = true;
    return reusable;
  }

 private:
  bool DropRest() {
    if (parser_.is_done()) return !broken_;
    if (broken_ || expect_continue_) return false;
    if (auto length = parser_.content_length_remaining(); length && *length > kDrainLimit) {
      return false;
    }
    return Read(kDrainLimit, [](std::string_view) { return true; });
  }

  template <class Consume>
  bool Read(std::size_t limit, Consume consume) {
    // After the answer's head nothing of the body is read any more: what a handler would get
    // then is not the body.
    if (broken_ || settled_) return false;
    if (expect_continue_) {
      expect_continue_ = false;
      if (sink_.Write({"HTTP/1.1 100 Continue\r\n\r\n"})) {
        broken_ = true;
        return false;
      }
    }
    std::size_t total = 0;
    char block[16384];
    while (!parser_.is_done()) {
      auto& body = parser_.get().body();
      body.data = block;
      body.size = sizeof block;
      if (reader_.ReadBody(parser_)) {
        broken_ = true;
        return false;
      }
      std::size_t got = sizeof block - body.size;
      if (total + got > limit) {
        consume(std::string_view(block, limit - total));
        return false;
      }
      total += got;
      // A consumer that refuses a block leaves the rest of the body unread.
      if (!consume(std::string_view(block, got))) return false;
    }
    return true;
  }

  RequestReader& reader_;
  RequestParser& parser_;
  SocketSink& sink_;
  bool expect_continue_;
  bool broken_ = false;  // a read failed: what is left of the body cannot be found
  bool settled_ = false;
};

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

// Close ends the connection after an answer. A client that took no byte of it for the write
// limit is reset, so that what is queued for it goes at once (RFC 9293 section 3.6); any other
// is closed without making the kernel reset it while it may still be sending: our side is shut
// first and what arrives is read briefly and dropped.
void Close(tcp::socket& socket, Fiber& fiber, ConnectionTimer& timer, const SocketSink& sink) {
  boost::system::error_code error;
  if (sink.TimedOut()) {
    socket.set_option(asio::socket_base::linger(true, 0), error);
    return;
  }
  socket.shutdown(tcp::socket::shutdown_send, error);
  if (error) return;
  timer.Begin(DeadlineAfter(std::chrono::milliseconds(500)));
  char sink_buffer[4096];
  while (!error) {
    socket.async_read_some(asio::buffer(sink_buffer), fiber.yield[error]);
    fiber.Resumed();
  }
  timer.End(error);
}

// HeadErrorAnswer is the status line that answers a request whose head could not be read, or
// nothing when the connection just ends.
std::string_view HeadErrorAnswer(const boost::system::error_code& error, bool begun) {
  if (error == http::error::header_limit) return "431 Request Header Fields Too Large";
  if (error == boost::system::errc::protocol_not_supported) return "505 HTTP Version Not Supported";
  // A connection that sent nothing, or whose client went away, ends without an answer; so
  // does one whose head the server could not find the memory for.
  if (error == asio::error::timed_out) return begun ? "408 Request Timeout" : "";
  if (error == http::error::end_of_stream || error == asio::error::eof ||
      error == asio::error::connection_reset || error == asio::error::broken_pipe ||
      error == http::error::partial_message || error == asio::error::operation_aborted ||
      error == asio::error::no_memory) {
    return "";
  }
  return "400 Bad Request";
}

// UnsupportedTransferCoding reports a Transfer-Encoding other than exactly "chunked".
bool UnsupportedTransferCoding(const HeaderMap& headers) {
  const std::string* coding = headers.Find("Transfer-Encoding");
  if (coding == nullptr) return false;
  return !base::EqualFold(base::TrimOws(*coding), "chunked");
}

}  // namespace

void ServeConnection(tcp::socket& socket, asio::yield_context yield, const RequestHandler& handler,
                     const ServerOptions& options, ConnectionSlot& slot) {
  Fiber fiber(yield);
  std::string peer = PeerAddress(socket);
  boost::system::error_code mode_error;
  socket.non_blocking(true, mode_error);  // the sink's writes must never hold the thread
  if (mode_error) return;
  ConnectionTimer timer(socket);
  SocketSink sink(socket, fiber, timer, options.write_timeout);
  RequestReader reader(socket, fiber, timer, options);
  // A new connection has the read limit to send its first byte; a kept-alive one the idle limit.
  for (std::chrono::seconds first_byte_limit = options.read_timeout; !slot.draining;
       first_byte_limit = options.idle_timeout) {
    RequestParser parser;
    boost::system::error_code error = reader.ReadHead(parser, first_byte_limit, slot.idle);
    if (error) {
      if (std::string_view answer = HeadErrorAnswer(error, reader.Begun()); !answer.empty()) {
        WriteErrorAnswer(sink, answer, answer);
        Close(socket, fiber, timer, sink);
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
      WriteErrorAnswer(sink, "501 Not Implemented", "Unsupported transfer encoding");
      Close(socket, fiber, timer, sink);
      return;
    } else if (request.version >= 11 && !request.headers.Has("Host")) {
      refusal = "400 Bad Request: missing required Host header";
    } else if (request.headers.Count("Host") > 1) {
      // Two hosts leave it open which site the request is for (RFC 9112 section 3.2).
      refusal = "400 Bad Request: too many Host headers";
    } else if (!ValidHost(request.headers.Get("Host"))) {
      refusal = "400 Bad Request: invalid Host header";
    }
    if (!refusal.empty()) {
      WriteErrorAnswer(sink, "400 Bad Request", refusal);
      Close(socket, fiber, timer, sink);
      return;
    }
    request.path = std::move(target->path);
    request.raw_query = std::move(target->raw_query);

    bool expect_continue = request.version >= 11 &&
                           base::EqualFold(request.headers.Get("Expect"), "100-continue") &&
                           !parser.is_done();
    ConnectionBody body(reader, parser, sink, expect_continue);
    request.SetBodySource(&body);
    HttpResponse response(sink, {.head = request.method == "HEAD",
                                 .version = request.version,
                                 .keep_alive = message.keep_alive(),
                                 .stopping = &slot.draining,
                                 .unread_body = parser.is_done() ? nullptr : &body});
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
    // The answer's head has settled the body, so a response that keeps the connection alive
    // left it where the next request begins.
    if (!response.KeepAlive() || slot.draining) {
      Close(socket, fiber, timer, sink);
      return;
    }
    reader.Trim();
  }
}

}  // namespace web
