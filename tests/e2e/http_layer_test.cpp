// The HTTP layer's response rules and its answers to bad input, through the real server.
#include <gtest/gtest.h>

#include "support/http_client.h"
#include "support/server_process.h"

namespace {

using testing_support::Get;
using testing_support::HttpClient;
using testing_support::HttpResponse;
using testing_support::TestServer;

class HttpLayer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new TestServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static int Port() { return server_->port; }
  static TestServer* server_;
};
TestServer* HttpLayer::server_ = nullptr;

TEST_F(HttpLayer, EmptyCompletion) {
  HttpResponse response = Get(Port(), "/_test/nothing");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers.Get("Content-Length"), "0");
  EXPECT_EQ(response.headers.Get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_FALSE(response.headers.Get("Date").empty());
  EXPECT_EQ(response.body, "");
}

TEST_F(HttpLayer, BodyFramingAndSniffing) {
  struct {
    const char* target;
    const char* want_length;  // nullptr: streamed without a length
    const char* want_type;
    size_t want_size;
  } cases[] = {
      {"/_test/fits", "2048", "text/plain; charset=utf-8", 2048},
      {"/_test/big", nullptr, "text/plain; charset=utf-8", 3000},
      {"/_test/html", "28", "text/html; charset=utf-8", 28},
  };
  for (const auto& c : cases) {
    HttpResponse response = Get(Port(), c.target);
    EXPECT_EQ(response.status, 200) << c.target;
    if (c.want_length) {
      EXPECT_EQ(response.headers.Get("Content-Length"), c.want_length) << c.target;
    } else {
      EXPECT_FALSE(response.headers.Has("Content-Length")) << c.target;
      EXPECT_TRUE(response.chunked) << c.target;
    }
    EXPECT_EQ(response.headers.Get("Content-Type"), c.want_type) << c.target;
    EXPECT_EQ(response.body.size(), c.want_size) << c.target;
  }
}

TEST_F(HttpLayer, HeadKeepsTheLengthAndDropsTheBody) {
  HttpClient client(Port());
  HttpResponse head = client.Request("HEAD", "/_test/html");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers.Get("Content-Length"), "28");
  EXPECT_EQ(head.headers.Get("Content-Type"), "text/html; charset=utf-8");
  // The next answer on the same connection starts right away: no body bytes were sent.
  HttpResponse next = client.Request("GET", "/_test/html");
  EXPECT_EQ(next.body, "<html><body>hi</body></html>");
}

TEST_F(HttpLayer, FirstStatusWinsAndHeadersFreeze) {
  HttpResponse twice = Get(Port(), "/_test/twice");
  EXPECT_EQ(twice.status, 201);
  EXPECT_TRUE(server_->process.WaitForOutput("Completed 202 Accepted"));
  EXPECT_NE(server_->process.Stderr().find("http: multiple response.WriteHeader calls\n"),
            std::string::npos);

  HttpResponse late = Get(Port(), "/_test/late-header");
  EXPECT_FALSE(late.headers.Has("X-Late"));
  EXPECT_EQ(late.body, "body");
}

TEST_F(HttpLayer, HeaderValuesStayOnOneLine) {
  HttpResponse response = Get(Port(), "/_test/header-break");
  EXPECT_EQ(response.headers.Get("X-Broken"), "one  two three");
  EXPECT_EQ(response.body, "ok");
}

TEST_F(HttpLayer, RequestBodies) {
  HttpClient client(Port());
  client.Send("POST /_test/echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello");
  EXPECT_EQ(client.Read().body, "hello");
  client.Send(
      "POST /_test/echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
      "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
  EXPECT_EQ(client.Read().body, "abcde");
  // An unread body is drained, and the next request on the connection is answered.
  client.Send(
      "POST /_test/ignore-body HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n0123456789");
  EXPECT_EQ(client.Read().body, "ignored");
  EXPECT_EQ(client.Request("GET", "/_test/html").status, 200);
}

TEST_F(HttpLayer, AnswerLargerThanTheSocketTakesArrivesWhole) {
  // 8 MiB cannot leave in one write: the rest goes out as the client reads.
  std::string body(8 << 20, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 23);
  HttpClient client(Port());
  client.Send("POST /_test/echo HTTP/1.1\r\nHost: x\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n\r\n" + body);
  HttpResponse response = client.Read();
  EXPECT_TRUE(response.chunked);
  EXPECT_TRUE(response.body == body) << "got " << response.body.size() << " bytes";
}

TEST_F(HttpLayer, LargeUnreadBodyClosesTheConnection) {
  HttpClient client(Port());
  client.Send("POST /_test/ignore-body HTTP/1.1\r\nHost: x\r\nContent-Length: 10000000\r\n\r\n");
  HttpResponse response = client.Read();
  EXPECT_EQ(response.body, "ignored");
  EXPECT_EQ(response.headers.Get("Connection"), "close");
  EXPECT_TRUE(client.Closed());
}

TEST_F(HttpLayer, PipelinedRequestsAnswerInOrder) {
  HttpClient client(Port());
  client.Send(
      "GET /_test/html HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /_test/fits HTTP/1.1\r\nHost: x\r\n\r\n"
      "GET /_test/nothing HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(client.Read().body.size(), 28u);
  EXPECT_EQ(client.Read().body.size(), 2048u);
  EXPECT_EQ(client.Read().body.size(), 0u);
}

TEST_F(HttpLayer, BadInputGetsItsAnswerAndTheServerGoesOn) {
  struct {
    const char* name;
    std::string bytes;
    int want_status;  // 0: whatever the handler answers, the connection then closes
  } cases[] = {
      {"bad request line", "GARBAGE\r\n\r\n", 400},
      {"bad header", "GET / HTTP/1.1\r\nHost: x\r\nNo colon here\r\n\r\n", 400},
      {"oversized headers",
       "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(1100000, 'a') + "\r\n\r\n", 431},
      {"bad percent-encoding", "GET /a%zz HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"truncated percent-encoding", "GET /a%2 HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"unknown transfer coding", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n",
       501},
      {"missing host", "GET / HTTP/1.1\r\n\r\n", 400},
      {"bad chunk size",
       "POST /_test/echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 0},
      {"garbage bytes", std::string("\x00\x01\x02\xff\xfe\r\n\r\n", 9), 400},
  };
  for (const auto& c : cases) {
    HttpClient client(Port());
    try {
      client.Send(c.bytes);
    } catch (const std::exception&) {
      // The server may close before a long request is fully sent; its answer is still there.
    }
    std::string answer = client.ReadAll();
    if (c.want_status == 0) {
      EXPECT_TRUE(client.Closed()) << c.name;
    } else {
      EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.want_status) + " ", 0), 0)
          << c.name << ": " << answer.substr(0, 80);
    }
    EXPECT_EQ(Get(Port(), "/_test/html").status, 200) << "after " << c.name;
  }
}

TEST_F(HttpLayer, HttpOneZero) {
  HttpClient close_client(Port());
  close_client.Send("GET /_test/big HTTP/1.0\r\n\r\n");
  std::string answer = close_client.ReadAll();
  EXPECT_EQ(answer.find("Transfer-Encoding"), std::string::npos) << "no chunking for HTTP/1.0";
  EXPECT_NE(answer.find(std::string(3000, 'x')), std::string::npos);

  HttpClient keep_client(Port());
  keep_client.Send("GET /_test/html HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  HttpResponse response = keep_client.Read();
  EXPECT_EQ(response.headers.Get("Connection"), "keep-alive");
  EXPECT_EQ(keep_client.Request("GET", "/_test/html").status, 200);
}

TEST_F(HttpLayer, FailureOutsideRecoveryClosesWithoutAnswer) {
  HttpClient client(Port());
  client.Send("GET /_test/fail-while-answering HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(client.ReadAll(), "");
  std::string log = server_->process.Stderr();
  EXPECT_NE(log.find("http: panic serving 127.0.0.1:" + std::to_string(client.LocalPort()) +
                     ": in callback\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(Get(Port(), "/_test/html").status, 200);
}

}  // namespace
