/*
 * Turns an address text into a listening acceptor in one blocking pass: split, check the port,
 * resolve, then open, bind and listen on the first endpoint found. A failed bind or listen returns
 * with the acceptor still open.
 */
#include "web/transport/listener.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/v6_only.hpp>

namespace web {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// BadNumericPort reports a port of digits (or none) outside 1..65535: the resolver would wrap
// 99999 round to another port and take 0 as "any free port".
bool BadNumericPort(std::string_view port) {
  unsigned long value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;  // a service name
    // Digits stop counting once the value passes 65535, so a long port cannot overflow: "999999"
    // stays at 99999 and is refused.
    if (value <= 65535) value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value < 1 || value > 65535;
}

}  // namespace

base::Result<void> OpenListener(tcp::acceptor& acceptor, std::string_view address) {
  std::string prefix = "listen tcp " + std::string(address) + ": ";
  // The last colon splits, since an IPv6 host has its own: "[::1]:80" gives "[::1]" and "80".
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return base::Error{prefix + "missing port in address"};
  std::string host(address.substr(0, colon));
  std::string port(address.substr(colon + 1));
  if (BadNumericPort(port)) return base::Error{prefix + "invalid port " + port};
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  asio::io_context resolving;
  tcp::resolver resolver(resolving);
  boost::system::error_code error;
  auto flags = tcp::resolver::passive | tcp::resolver::address_configured;
  auto results = resolver.resolve(host.empty() ? "::" : host, port, flags, error);
  // Where the IPv6 wildcard does not resolve, the IPv4 one is tried, and its error replaces the
  // first.
  if (error && host.empty()) results = resolver.resolve("0.0.0.0", port, flags, error);
  if (error) return base::Error{prefix + "lookup " + port + ": " + error.message()};
  tcp::endpoint endpoint = results.begin()->endpoint();
  acceptor.open(endpoint.protocol(), error);
  if (error) return base::Error{prefix + "socket: " + error.message()};
  acceptor.set_option(asio::socket_base::reuse_address(true), error);
  // Must precede bind: with v6_only off, the "::" socket takes IPv4 clients too.
  if (endpoint.address().is_v6() && host.empty()) {
    acceptor.set_option(asio::ip::v6_only(false), error);
  }
  acceptor.bind(endpoint, error);
  if (error) return base::Error{prefix + "bind: " + error.message()};
  acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) return base::Error{prefix + "listen: " + error.message()};
  return {};
}

}  // namespace web
