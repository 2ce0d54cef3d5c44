#include "web/transport/http_connection.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/asio/write.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <exception>
#include <string>
#include <string_view>

#include "web/transport/fiber.h"

namespace web {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Exchange sends the bytes to one connection over loopback, the client's side then shut, and
// returns all the connection answered before it closed. The handler answers with the path.
std::string Exchange(std::string_view bytes) {
  asio::io_context context(1);
  tcp::acceptor acceptor(context, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  tcp::socket client(context);
  client.connect(acceptor.local_endpoint());
  asio::write(client, asio::buffer(bytes.data(), bytes.size()));
  client.shutdown(tcp::socket::shutdown_send);
  ServerOptions options;
  ConnectionSlot slot;
  RequestHandler handler = [](ResponseWriter& response, Request& request) {
    std::error_code error;
    response.Write(request.path, error);
  };
  asio::spawn(
      context, std::allocator_arg, boost::context::protected_fixedsize_stack(Fiber::kStackSize),
      [&](asio::yield_context yield) {
        tcp::socket socket = acceptor.async_accept(yield);
        ServeConnection(socket, yield, handler, options, slot);
      },
      [](std::exception_ptr failure) {
        if (failure) std::rethrow_exception(failure);
      });
  context.run();
  std::string answers;
  boost::system::error_code error;
  asio::read(client, asio::dynamic_buffer(answers), error);
  EXPECT_EQ(error, asio::error::eof);
  return answers;
}

// Count is how many times part occurs in text.
std::size_t Count(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The stages in turn on one connection: kept-alive requests are served in order until one is
// refused, which ends the connection; nothing after it is read.
TEST(ServeConnectionTest, ServesKeptAliveRequestsUntilOneIsRefused) {
  std::string answers = Exchange(
      "GET /first HTTP/1.1\r\nHost: h\r\n\r\n"
      "GET /second HTTP/1.1\r\nHost: h\r\n\r\n"
      "GET /third HTTP/1.1\r\n\r\n"
      "GET /fourth HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(Count(answers, "HTTP/1.1 200 OK\r\n"), 2u) << answers;
  std::size_t first = answers.find("\r\n\r\n/first");
  std::size_t second = answers.find("\r\n\r\n/second");
  ASSERT_NE(first, std::string::npos) << answers;
  ASSERT_NE(second, std::string::npos) << answers;
  EXPECT_LT(first, second);
  std::string_view refusal = "\r\n\r\n400 Bad Request: missing required Host header";
  EXPECT_EQ(answers.find("HTTP/1.1 400 Bad Request\r\n"), second + 11) << answers;
  EXPECT_TRUE(std::string_view(answers).ends_with(refusal)) << answers;
  EXPECT_EQ(answers.find("/fourth"), std::string::npos) << answers;
}

// A client that closes after its requests gets every answer, and the connection then ends
// without an answer of its own.
TEST(ServeConnectionTest, EndsQuietlyWhenTheClientIsDone) {
  std::string answers = Exchange("GET /only HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(Count(answers, "HTTP/1.1 "), 1u) << answers;
  EXPECT_TRUE(std::string_view(answers).ends_with("\r\n\r\n/only")) << answers;
}

}  // namespace
}  // namespace web
