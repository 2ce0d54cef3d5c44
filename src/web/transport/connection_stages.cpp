#include "web/transport/connection_stages.h"

#include <boost/asio/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/context/fiber.hpp>  // forced_unwind, for either fiber implementation
#include <exception>
#include <string>

#include "base/ascii.h"
#include "log/standard_log.h"
#include "web/diagnostics/failure_message.h"
#include "web/diagnostics/stack_listing.h"
#include "web/http/request_target.h"

namespace web {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;

// UnsupportedTransferCoding reports a Transfer-Encoding other than exactly "chunked".
bool UnsupportedTransferCoding(const HeaderMap& headers) {
  const std::string* coding = headers.Find("Transfer-Encoding");
  if (coding == nullptr) return false;
  return !base::EqualFold(base::TrimOws(*coding), "chunked");
}

// Answered is a refusal whose body repeats its status line.
Refusal Answered(std::string_view status_line) { return {status_line, status_line}; }

}  // namespace

std::optional<Refusal> HeadRefusal(const boost::system::error_code& error, bool begun) {
  if (error == http::error::header_limit) return Answered("431 Request Header Fields Too Large");
  if (error == boost::system::errc::protocol_not_supported) {
    return Answered("505 HTTP Version Not Supported");
  }
  // A connection that sent nothing, or whose client went away, ends without an answer; so
  // does one whose head the server could not find the memory for.
  if (error == asio::error::timed_out) {
    if (!begun) return std::nullopt;
    return Answered("408 Request Timeout");
  }
  if (error == http::error::end_of_stream || error == asio::error::eof ||
      error == asio::error::connection_reset || error == asio::error::broken_pipe ||
      error == http::error::partial_message || error == asio::error::operation_aborted ||
      error == asio::error::no_memory) {
    return std::nullopt;
  }
  return Answered("400 Bad Request");
}

Request RequestFromHead(const RequestParser::value_type& head, std::string_view peer) {
  Request request;
  request.method.assign(head.method_string());
  request.target.assign(head.target());
  request.version = head.version() >= 11 ? 11 : 10;
  request.remote_addr = peer;
  for (const auto& field : head) request.headers.Add(field.name_string(), field.value());
  return request;
}

std::optional<Refusal> Admit(Request& request) {
  std::optional<RequestTarget> target = ParseRequestTarget(request.target);
  if (!target) return Answered("400 Bad Request");
  if (UnsupportedTransferCoding(request.headers)) {
    return Refusal{"501 Not Implemented", "Unsupported transfer encoding"};
  }
  constexpr std::string_view kBad = "400 Bad Request";
  const std::size_t hosts = request.headers.Count("Host");
  if (request.version >= 11 && hosts == 0) {
    return Refusal{kBad, "400 Bad Request: missing required Host header"};
  }
  // Two hosts leave it open which site the request is for (RFC 9112 section 3.2).
  if (hosts > 1) {
    return Refusal{kBad, "400 Bad Request: too many Host headers"};
  }
  if (!ValidHost(request.headers.Get("Host"))) {
    return Refusal{kBad, "400 Bad Request: invalid Host header"};
  }
  request.path = std::move(target->path);
  request.raw_query = std::move(target->raw_query);
  return std::nullopt;
}

bool Serve(const RequestHandler& handler, HttpResponse& response, Request& request,
           std::string_view peer) {
  std::exception_ptr failure;
  try {
    handler(response, request);
  } catch (const boost::context::detail::forced_unwind&) {
    throw;  // the fiber is being destroyed: let it unwind
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) return true;
  // A failure no recovery step caught: report it and drop the connection unanswered.
  logging::StdLog().Printf("http: panic serving {}: {}\n{}", peer, FailureMessage(failure),
                           StackListingOf(failure));
  return false;
}

bool FinishKeepsAlive(HttpResponse& response, bool draining) {
  response.Finish();
  // The answer's head has settled the body, so a response that keeps the connection alive
  // left it where the next request begins.
  return response.KeepAlive() && !draining;
}

}  // namespace web
