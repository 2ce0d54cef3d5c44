// Whole requests through the real HTTP layer and the server's chain, in-process: the raw bytes
// are written into one end of a socket pair whose other end is served by ServeConnection. What
// comes back must be a sequence of well-formed responses, one for each request the chain saw
// (an answer to HEAD without its body), at most one error answer of the HTTP layer after them,
// nothing after an answer that closes the connection, and never a byte of a secret file.
#include <sys/socket.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_site.h"
#include "support/assembled_site.h"
#include "web/transport/http_connection.h"

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;

web::Application& App() {
  static auto* site = new testing_support::AssembledSite(fuzz::FuzzSite::Get().Root(),
                                                         fuzz::FuzzSite::Get().QuietFd());
  return site->App();
}

// Exchange serves the input as one client connection and returns everything sent back, with
// the method of each request the chain was given.
std::string Exchange(std::string_view input, std::vector<std::string>& methods) {
  int fds[2];
  fuzz::Check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0, "socketpair");
  asio::io_context io(1);
  asio::local::stream_protocol::socket client(io);
  client.assign(asio::local::stream_protocol(), fds[0]);
  asio::ip::tcp::socket server(io);
  server.assign(asio::ip::tcp::v4(), fds[1]);

  web::RequestHandler handler = [&methods](web::ResponseWriter& writer, web::Request& request) {
    methods.push_back(request.method);
    App().ServeRequest(writer, request);
  };
  web::ServerOptions options;
  web::ConnectionRegistry registry(1);
  web::RefusalLog refusals;
  web::ConnectionHost host{handler, options, registry, refusals};
  web::ServeConnection(std::move(server), *registry.Reserve(1), host, 0);

  asio::async_write(client, asio::buffer(input.data(), input.size()),
                    [&client](boost::system::error_code, std::size_t) {
                      boost::system::error_code ignored;
                      client.shutdown(asio::socket_base::shutdown_send, ignored);
                    });
  std::string output;
  asio::async_read(client, asio::dynamic_buffer(output),
                   [](boost::system::error_code, std::size_t) {});
  io.run();
  return output;
}

// ParseOne reads one response from the front of output; it returns the bytes it took, or 0
// with the error.
std::size_t ParseOne(std::string_view output, bool head,
                     http::response_parser<http::string_body>& parser,
                     boost::system::error_code& error) {
  parser.eager(true);
  parser.body_limit(boost::none);
  parser.header_limit(std::uint32_t(-1));
  if (head) parser.skip(true);
  std::size_t used = 0;
  while (!parser.is_done()) {
    std::size_t taken = parser.put(asio::buffer(output.data() + used, output.size() - used), error);
    used += taken;
    if (error && error != http::error::need_more) return 0;
    error = {};
    // Nothing more to give: the connection's end is the end of the message, if anything.
    if (taken == 0) {
      parser.put_eof(error);
      if (error) return 0;
    }
  }
  return used;
}

// Secret reports whether output holds a secret file's content that input did not bring along
// (a redirect, for one, echoes the request's path).
bool Secret(std::string_view output, std::string_view input) {
  return output.find(fuzz::FuzzSite::kSecret) != std::string_view::npos &&
         input.find(fuzz::FuzzSite::kSecret) == std::string_view::npos;
}

void CheckResponses(std::string_view output, const std::vector<std::string>& methods) {
  std::size_t answered = 0;
  while (!output.empty()) {
    bool head = answered < methods.size() && methods[answered] == "HEAD";
    http::response_parser<http::string_body> parser;
    boost::system::error_code error;
    std::size_t used = 0;
    try {
      used = ParseOne(output, head, parser, error);
    } catch (const std::length_error&) {
      // A field past the 64 KiB this parser holds (a redirect echoing a long query, for one):
      // legal, but beyond what can be checked here.
      return;
    }
    if (error) {
      std::fprintf(stderr, "response %zu: %s in:\n%.*s\n", answered, error.message().c_str(),
                   static_cast<int>(std::min<std::size_t>(output.size(), 4096)), output.data());
    }
    fuzz::Check(!error, "a malformed response");
    output.remove_prefix(used);
    const auto& response = parser.get();
    if (response.result_int() / 100 == 1) continue;
    if (answered == methods.size()) {
      fuzz::Check(response.result_int() >= 400, "an answer without a request");
    }
    ++answered;
    if (!response.keep_alive()) fuzz::Check(output.empty(), "bytes after the connection's end");
  }
  fuzz::Check(answered >= methods.size(), "a request without an answer");
  fuzz::Check(answered <= methods.size() + 1, "more answers than requests");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  App();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> methods;
  std::string output = Exchange(input, methods);
  fuzz::Check(!Secret(output, input), "a secret file was answered");
  CheckResponses(output, methods);
  return 0;
}
