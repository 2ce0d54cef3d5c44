#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <string>
#include <string_view>

#include "base/result.h"

namespace web {

// OpenListener binds and listens on ":port" or "host:port"; the port may be a service name from
// the system's service table, and a port of digits must be 1..65535. An empty host listens on
// every interface. It fails with the error text.
base::Result<void> OpenListener(boost::asio::ip::tcp::acceptor& acceptor, std::string_view address);

}  // namespace web
