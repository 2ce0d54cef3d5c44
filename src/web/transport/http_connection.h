#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <cstddef>

#include "web/transport/connection_registry.h"
#include "web/transport/http_server.h"
#include "web/transport/refusal_log.h"
#include "web/transport/server_options.h"

namespace web {

// ConnectionHost is the server as its connections see it; it outlives them all.
struct ConnectionHost {
  const RequestHandler& handler;
  const ServerOptions& options;
  ConnectionRegistry& registry;
  // Told of a connection closed for want of a stack, and of each that got one.
  RefusalLog& refusals;
};

// ServeConnection serves the accepted socket, counted by the reservation, as a connection of
// the host's thread `thread`, whose event loop runs the socket's executor; it is called on that
// thread and returns at once. The connection reads requests one after another, answers each
// through the handler under the options' limits, and ends on its own. While it waits for the
// first byte of a request it holds no fiber, only its state on the heap; once bytes come it is
// served in a fiber of the thread's stack pool (PooledStack), which it gives back when it must
// wait again. A connection that cannot get a stack then is closed. It throws std::bad_alloc when
// there is no memory for the connection's state.
void ServeConnection(boost::asio::ip::tcp::socket socket,
                     ConnectionRegistry::Reservation reservation, const ConnectionHost& host,
                     std::size_t thread);

}  // namespace web
