#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/system/error_code.hpp>

#include "web/transport/connection_timer.h"
#include "web/transport/fiber.h"
#include "web/transport/head_budget.h"
#include "web/transport/server_options.h"

namespace web {

// RequestParser is the parser of one request; its body arrives in blocks the reader provides.
using RequestParser = boost::beast::http::request_parser<boost::beast::http::buffer_body>;

// RequestReader feeds a connection's bytes to the parser of each request in turn, under the
// read limits: the head of a request within the read limit from its first byte, body bytes each
// within the read limit of the last ones. The bytes wait in the connection's buffer, which
// outlives the reader: what a read brought beyond one request is the next one's. Head buffers
// beyond HeadBudget::kAllowance are held against the process's head budget. No exception of the
// parser leaves it: a field too long for the parser is header_limit, a failure to allocate is
// no_memory.
class RequestReader {
 public:
  RequestReader(boost::asio::ip::tcp::socket& socket, Fiber& fiber, ConnectionTimer& timer,
                const ServerOptions& options, boost::beast::flat_buffer& buffer);

  // ReadHead reads the head of the next request. It is would_block when no byte of it has come:
  // the connection then waits for one without its fiber (see FirstBytesRoom). Besides the
  // errors of the parser and the socket: header_limit when the head is too large or the budget
  // refuses its buffer, protocol_not_supported for an HTTP major version other than 1,
  // timed_out for a read limit that passed.
  boost::system::error_code ReadHead(RequestParser& parser);
  // ReadBody reads body bytes into the block the parser's body names, until some have arrived,
  // the block is full or the body has ended: true. It is false when the body cannot be read
  // on: the socket failed or closed early, the read limit passed, the framing is broken, or a
  // chunk-size line or a trailer section grew past 64 KiB without ending.
  bool ReadBody(RequestParser& parser);

  // Trim gives back a read buffer grown beyond the allowance, once a request is done with it.
  void Trim();

  // FirstBytesRoom is where the read that waits for a request's first bytes puts them: room in
  // the empty buffer for one read, within the allowance.
  static boost::beast::flat_buffer::mutable_buffers_type FirstBytesRoom(
      boost::beast::flat_buffer& buffer);

 private:
  // ParseHead is ReadHead before the head's share of the budget and its grown buffer are given
  // back.
  boost::system::error_code ParseHead(RequestParser& parser);
  // Put feeds the buffered bytes to the parser.
  std::size_t Put(RequestParser& parser, boost::system::error_code& error);
  // Fill reads more bytes into the buffer, waiting until the deadline; for a head, a buffer
  // that must grow beyond the allowance needs the budget's consent.
  boost::system::error_code Fill(ConnectionTimer::Clock::time_point deadline, bool head);
  // RefusedVersion looks at the version of a request line the parser refused: an HTTP/1 minor
  // version above 1 is rewritten to 1.1 and gives success (RFC 9110 section 2.5), another major
  // version protocol_not_supported, anything else bad_version.
  boost::system::error_code RefusedVersion();

  boost::asio::ip::tcp::socket& socket_;
  Fiber& fiber_;
  ConnectionTimer& timer_;
  const ServerOptions& options_;
  boost::beast::flat_buffer& buffer_;
  HeadBudget::Share share_;
};

}  // namespace web
