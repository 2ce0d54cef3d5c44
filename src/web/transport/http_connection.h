#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/spawn.hpp>

#include "web/transport/http_server.h"
#include "web/transport/server_options.h"

namespace web {

// ConnectionSlot is what the server and one of its connections share; both use it on the
// connection's thread only.
struct ConnectionSlot {
  // Set by the connection while it waits for the first byte of a request.
  bool idle = false;
  // Set by the server when it stops: the request in progress is finished, then the connection
  // closes.
  bool draining = false;
};

// ServeConnection reads requests from the socket one after another, answers each through the
// handler under the options' limits and returns when the connection is done.
void ServeConnection(boost::asio::ip::tcp::socket& socket, boost::asio::yield_context yield,
                     const RequestHandler& handler, const ServerOptions& options,
                     ConnectionSlot& slot);

}  // namespace web
