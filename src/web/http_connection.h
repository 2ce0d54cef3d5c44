#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/spawn.hpp>

#include "web/http_server.h"

namespace web {

// ServeConnection reads requests from the socket one after another, answers each through the
// handler and returns when the connection is done.
void ServeConnection(boost::asio::ip::tcp::socket& socket, boost::asio::yield_context yield,
                     const RequestHandler& handler);

}  // namespace web
