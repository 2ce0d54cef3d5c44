#include "web/transport/http_connection.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "web/transport/fiber.h"
#include "web/transport/fiber_stack.h"
#include "web/transport/pooled_stack.h"

namespace web {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Site serves connections on one thread's event loop, as the server does: its handler answers
// with the path and the peer's address, and sleeps first, without holding the thread, for a
// path that starts with /slow.
class Site {
 public:
  Site()
      : acceptor_(context_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
        handler_([this](ResponseWriter& response, Request& request) {
          if (request.path.starts_with("/slow")) {
            asio::steady_timer timer(context_);
            Fiber::Current()->SleepOn(timer, std::chrono::milliseconds(50));
          }
          std::error_code error;
          response.Write(request.path + " from " + request.remote_addr, error);
        }) {}

  // Connect opens a client connection and serves the server's side of it.
  tcp::socket Connect() {
    tcp::socket client(context_);
    client.connect(acceptor_.local_endpoint());
    ServeConnection(acceptor_.accept(), *registry.Reserve(1000), host_, 0);
    return client;
  }

  // RunUntil runs the loop until the condition holds or two seconds have passed.
  template <class Condition>
  bool RunUntil(Condition condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!condition() && std::chrono::steady_clock::now() < deadline) {
      context_.run_for(std::chrono::milliseconds(2));
    }
    return condition();
  }

  // Exchange sends the bytes on the client and returns what arrives (see Receive).
  std::string Exchange(tcp::socket& client, std::string_view bytes, int answers,
                       std::chrono::milliseconds limit = std::chrono::seconds(2)) {
    asio::write(client, asio::buffer(bytes.data(), bytes.size()));
    return Receive(client, answers, limit);
  }

  // Receive returns what arrives on the client before the server has sent `answers` answers
  // or, with answers 0, before it closes; at most for the limit.
  std::string Receive(tcp::socket& client, int answers,
                      std::chrono::milliseconds limit = std::chrono::seconds(2)) {
    std::string got;
    bool closed = false;
    client.non_blocking(true);
    auto deadline = std::chrono::steady_clock::now() + limit;
    auto done = [&] {
      return answers == 0 ? closed : Count(got, "HTTP/1.1 ") >= static_cast<std::size_t>(answers);
    };
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      context_.run_for(std::chrono::milliseconds(2));
      char block[4096];
      boost::system::error_code error;
      std::size_t n = client.read_some(asio::buffer(block), error);
      got.append(block, n);
      if (error && error != asio::error::would_block) closed = true;
    }
    return got;
  }

  // Count is how many times part occurs in text.
  static std::size_t Count(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + 1)) {
      ++count;
    }
    return count;
  }

  asio::io_context& Context() { return context_; }

  ServerOptions options;
  ConnectionRegistry registry{1};

 private:
  asio::io_context context_{1};
  tcp::acceptor acceptor_;
  RequestHandler handler_;
  RefusalLog refusals_;
  ConnectionHost host_{handler_, options, registry, refusals_};
};

// Exchange sends the bytes to one connection, the client's side then shut, and returns all the
// connection answered before it closed.
std::string Exchange(std::string_view bytes) {
  Site site;
  tcp::socket client = site.Connect();
  asio::write(client, asio::buffer(bytes.data(), bytes.size()));
  client.shutdown(tcp::socket::shutdown_send);
  return site.Receive(client, 0);
}

// The stages in turn on one connection: kept-alive requests are served in order until one is
// refused, which ends the connection; nothing after it is read.
TEST(ServeConnectionTest, ServesKeptAliveRequestsUntilOneIsRefused) {
  std::string answers = Exchange(
      "GET /first HTTP/1.1\r\nHost: h\r\n\r\n"
      "GET /second HTTP/1.1\r\nHost: h\r\n\r\n"
      "GET /third HTTP/1.1\r\n\r\n"
      "GET /fourth HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(Site::Count(answers, "HTTP/1.1 200 OK\r\n"), 2u) << answers;
  std::size_t first = answers.find("\r\n\r\n/first");
  std::size_t second = answers.find("\r\n\r\n/second");
  ASSERT_NE(first, std::string::npos) << answers;
  ASSERT_NE(second, std::string::npos) << answers;
  EXPECT_LT(first, second);
  std::string_view refusal = "\r\n\r\n400 Bad Request: missing required Host header";
  EXPECT_NE(answers.find("HTTP/1.1 400 Bad Request\r\n", second), std::string::npos) << answers;
  EXPECT_TRUE(std::string_view(answers).ends_with(refusal)) << answers;
  EXPECT_EQ(answers.find("/fourth"), std::string::npos) << answers;
}

// A client that closes after its requests gets every answer, and the connection then ends
// without an answer of its own.
TEST(ServeConnectionTest, EndsQuietlyWhenTheClientIsDone) {
  std::string answers = Exchange("GET /only HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(Site::Count(answers, "HTTP/1.1 "), 1u) << answers;
  EXPECT_TRUE(std::string_view(answers).find("\r\n\r\n/only from 127.0.0.1:") !=
              std::string_view::npos)
      << answers;
}

// What a connection keeps while it waits for a request without its fiber: a request split
// across reads, with the next one's first bytes read together with its end, is served whole,
// and every request sees the same peer address, however often the connection waited between.
TEST(ServeConnectionTest, KeepsItsBytesAndPeerWhileWaitingForARequest) {
  Site site;
  tcp::socket client = site.Connect();
  std::string first = site.Exchange(client, "GET /a HTTP/1.1\r\nHost: h\r\n\r\n", 1);
  std::string second =
      site.Exchange(client, "GET /b HTTP/1.1\r\nHo", 1, std::chrono::milliseconds(20));
  EXPECT_EQ(second, "") << "answered half a head";
  std::string rest = site.Exchange(client, "st: h\r\n\r\nGET /c HTTP/1.1\r", 1);
  rest += site.Exchange(client, "\nHost: h\r\n\r\n", 1);
  std::string peer = client.local_endpoint().address().to_string() + ":" +
                     std::to_string(client.local_endpoint().port());
  EXPECT_NE(first.find("/a from " + peer), std::string::npos) << first;
  EXPECT_NE(rest.find("/b from " + peer), std::string::npos) << rest;
  EXPECT_NE(rest.find("/c from " + peer), std::string::npos) << rest;
  EXPECT_LT(rest.find("/b from"), rest.find("/c from")) << rest;
}

// A stop: a connection waiting for its next request is closed at once, unanswered; one whose
// handler is still at work finishes its answer, which closes the connection.
TEST(ServeConnectionTest, StopClosesWaitingConnectionsAndLetsBusyOnesFinish) {
  Site site;
  tcp::socket waiting = site.Connect();
  tcp::socket busy = site.Connect();
  ASSERT_NE(site.Exchange(waiting, "GET /w HTTP/1.1\r\nHost: h\r\n\r\n", 1), "");
  asio::write(busy, asio::buffer(std::string_view("GET /slow HTTP/1.1\r\nHost: h\r\n\r\n")));
  site.Context().run_for(std::chrono::milliseconds(10));
  site.registry.Drain(0);
  EXPECT_EQ(site.Receive(waiting, 0), "");
  std::string answer = site.Receive(busy, 0);
  EXPECT_NE(answer.find("HTTP/1.1 200 OK\r\n"), std::string::npos) << answer;
  EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
  EXPECT_TRUE(site.RunUntil([&] { return site.registry.Open() == 0; }));
}

// A connection that waits for a request holds no stack: many kept-alive connections, each
// served in turn, share the one stack that their thread keeps; a handler that waits keeps one
// more for as long as it waits.
TEST(ServeConnectionTest, WaitingConnectionsHoldNoStack) {
  Site site;
  const std::size_t mapped_before = FiberStack::Mapped();
  std::vector<tcp::socket> clients;
  for (int i = 0; i < 50; ++i) {
    clients.push_back(site.Connect());
    ASSERT_NE(site.Exchange(clients.back(), "GET /x HTTP/1.1\r\nHost: h\r\n\r\n", 1), "");
  }
  EXPECT_LE(FiberStack::Mapped(), mapped_before + 1);
  EXPECT_EQ(site.registry.Open(), 50u);

  for (std::size_t i = 0; i < 3; ++i) {
    asio::write(clients[i],
                asio::buffer(std::string_view("GET /slow HTTP/1.1\r\nHost: h\r\n\r\n")));
  }
  site.Context().run_for(std::chrono::milliseconds(10));
  const std::size_t mapped_waiting = FiberStack::Mapped();
  EXPECT_GE(mapped_waiting, 3u);
  for (std::size_t i = 0; i < 3; ++i) ASSERT_NE(site.Receive(clients[i], 1), "");
  // The stacks of the waits that ended are kept for the thread's next fibers.
  EXPECT_EQ(FiberStack::Mapped(), mapped_waiting);
  EXPECT_GE(PooledStack::KeptHere(), 3u);
  EXPECT_EQ(site.registry.Open(), 50u);
}

}  // namespace
}  // namespace web
