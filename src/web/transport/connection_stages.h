#pragma once

#include <boost/system/error_code.hpp>
#include <optional>
#include <string_view>

#include "web/http/http_response.h"
#include "web/http/request.h"
#include "web/transport/http_server.h"
#include "web/transport/request_reader.h"

// The stages of one request on a connection, in the order the connection runs them: read the
// request, refuse or admit it, serve it, finish it or keep the connection alive. What touches
// the socket stays with the connection; these decide.
namespace web {

// Refusal is the answer to a request the connection will not serve: its status line and its
// plain-text body. The connection closes after it.
struct Refusal {
  std::string_view status_line;
  std::string_view body;
};

// HeadRefusal answers a head that could not be read (the read stage's failure), or is nothing
// when the connection just ends. begun tells whether a byte of the head had arrived.
std::optional<Refusal> HeadRefusal(const boost::system::error_code& error, bool begun);

// RequestFromHead is the request the handler sees, made from a head that was read from peer.
Request RequestFromHead(const RequestParser::value_type& head, std::string_view peer);

// Admit refuses a request that cannot be served as it stands, or admits it: then its path and
// query are set from its target.
std::optional<Refusal> Admit(Request& request);

// Serve answers the admitted request through the handler. A failure that leaves the handler is
// logged against peer and gives false: the connection then ends unanswered.
bool Serve(const RequestHandler& handler, HttpResponse& response, Request& request,
           std::string_view peer);

// FinishKeepsAlive completes the served answer and tells whether the connection may read the
// next request: not when the answer closes it, nor when the server is stopping.
bool FinishKeepsAlive(HttpResponse& response, bool draining);

}  // namespace web
