// The HTTP layer's response rules and its answers to bad input, through the real server.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "support/http_client.h"
#include "support/server_process.h"

namespace {

using testing_support::Get;
using testing_support::HttpClient;
using testing_support::ParsedResponse;
using testing_support::TestServer;
using Clock = std::chrono::steady_clock;

// Shares one server process among all HttpLayer tests: it starts before the first and is destroyed
// after the last. Its logs therefore accumulate across tests, so a log check must look for text
// that only its own request can produce. A test that stopped the server would break those that run
// after it, which is why tests that send bad input finish with an ordinary request.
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
// A static data member that is not inline needs this definition outside the class; it stays null
// until SetUpTestSuite runs.
TestServer* HttpLayer::server_ = nullptr;

TEST_F(HttpLayer, EmptyCompletion) {
  ParsedResponse response = Get(Port(), "/_test/nothing");
  EXPECT_EQ(response.status, 200);
  // The explicit zero tells the client that no body follows, so it need not wait for the
  // connection to close.
  EXPECT_EQ(response.headers.Get("Content-Length"), "0");
  EXPECT_EQ(response.headers.Get("Content-Type"), "text/plain; charset=utf-8");
  EXPECT_FALSE(response.headers.Get("Date").empty());
  EXPECT_EQ(response.body, "");
}

// Covers both ways of framing a body. 2048 bytes still go out with a Content-Length, while 3000
// bytes are sent chunked without one, so the switch lies somewhere between these sizes.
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
    ParsedResponse response = Get(Port(), c.target);
    EXPECT_EQ(response.status, 200) << c.target;
    // A null want_length selects the streamed case, where the length must be absent and chunked
    // framing present; a message should not carry both.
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

// HEAD must report the headers that GET would give, including the length 28 of a body that is not
// sent. Reusing the connection is what proves the body's absence: stray bytes would be read as the
// start of the next answer.
TEST_F(HttpLayer, HeadKeepsTheLengthAndDropsTheBody) {
  HttpClient client(Port());
  ParsedResponse head = client.Request("HEAD", "/_test/html");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers.Get("Content-Length"), "28");
  EXPECT_EQ(head.headers.Get("Content-Type"), "text/html; charset=utf-8");
  // The next answer on the same connection starts right away: no body bytes were sent.
  ParsedResponse next = client.Request("GET", "/_test/html");
  EXPECT_EQ(next.body, "<html><body>hi</body></html>");
}

// The client receives the first status, 201, while the server's completion log reports the later
// one, 202. The second call is not fatal; it only leaves a message on stderr.
TEST_F(HttpLayer, FirstStatusWinsAndHeadersFreeze) {
  ParsedResponse twice = Get(Port(), "/_test/twice");
  EXPECT_EQ(twice.status, 201);
  // Waits for the log line instead of reading the output once, since the client can have its
  // answer before the line is written.
  EXPECT_TRUE(server_->process.WaitForOutput("Completed 202 Accepted"));
  EXPECT_NE(server_->process.Stderr().find("http: multiple response.WriteHeader calls\n"),
            std::string::npos);

  ParsedResponse late = Get(Port(), "/_test/late-header");
  // A header that misses the head is dropped silently, and the body still arrives intact.
  EXPECT_FALSE(late.headers.Has("X-Late"));
  EXPECT_EQ(late.body, "body");
}

TEST_F(HttpLayer, HeaderValuesStayOnOneLine) {
  ParsedResponse response = Get(Port(), "/_test/header-break");
  // Two spaces follow "one" because each line-break character becomes one space, so a CR LF pair
  // leaves two. The header stays a single field and the text after the break cannot become a
  // header.
  EXPECT_EQ(response.headers.Get("X-Broken"), "one  two three");
  EXPECT_EQ(response.body, "ok");
}

// All requests share one connection, so each step also proves that the previous body was consumed
// exactly. The chunked body is 3 bytes "abc" plus 2 bytes "de", ended by the zero chunk, which
// gives "abcde".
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
  // Had the ten digits been left unread, the server would see "0123456789GET ..." as the request
  // line and refuse it.
  EXPECT_EQ(client.Request("GET", "/_test/html").status, 200);
}

TEST_F(HttpLayer, AnswerLargerThanTheSocketTakesArrivesWhole) {
  // 8 MiB cannot leave in one write: the rest goes out as the client reads.
  std::string body(8 << 20, '\0');
  // The pattern repeats every 23 bytes, which shares no factor with power-of-two buffer sizes, so
  // a lost, repeated or swapped block shifts the letters and shows up in the comparison.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 23);
  HttpClient client(Port());
  client.Send("POST /_test/echo HTTP/1.1\r\nHost: x\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n\r\n" + body);
  ParsedResponse response = client.Read();
  EXPECT_TRUE(response.chunked);
  // Compared inside EXPECT_TRUE so that a failure prints only the size received, not two 8 MiB
  // strings.
  EXPECT_TRUE(response.body == body) << "got " << response.body.size() << " bytes";
}

TEST_F(HttpLayer, LargeUnreadBodyClosesTheConnection) {
  HttpClient client(Port());
  // Ten million bytes are announced and none are sent, so the answer has to come without waiting
  // for the body.
  client.Send("POST /_test/ignore-body HTTP/1.1\r\nHost: x\r\nContent-Length: 10000000\r\n\r\n");
  ParsedResponse response = client.Read();
  EXPECT_EQ(response.body, "ignored");
  // With the body still outstanding, the server cannot tell where a next request would begin, so
  // it has to announce the close and end the connection.
  EXPECT_EQ(response.headers.Get("Connection"), "close");
  EXPECT_TRUE(client.Closed());
}

// An answer after which the connection closes says so in its head, and one that keeps it open
// leaves it where the next request begins: each request is followed by a pipelined GET.
TEST_F(HttpLayer, AnswerSaysWhetherTheConnectionStays) {
  // Chunk sizes are hexadecimal: "1000" announces 0x1000, or 4096, bytes. The size and the data
  // must change together.
  const std::string chunk = "1000\r\n" + std::string(0x1000, 'c') + "\r\n";
  std::string beyond_drain;  // more chunked body than the server drops to reuse a connection
  // 80 chunks of 4096 bytes make 327,680 bytes of data, past what the server will discard; the
  // single chunk of the case before stays under it.
  for (int i = 0; i < 80; ++i) beyond_drain += chunk;
  struct {
    const char* name;
    std::string request;
    std::string want_body;
    bool want_kept;
  } cases[] = {
      // Never told to go on, the client may or may not send the body (RFC 9110 section
      // 10.1.1): where the next request begins is unknown.
      {"Expect: 100-continue, body not read",
       "POST /_test/ignore-body HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
       "Content-Length: 5\r\n\r\nhello",
       "ignored", false},
      {"Expect: 100-continue, body read",
       "POST /_test/echo HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
       "Content-Length: 5\r\n\r\nhello",
       "hello", true},
      {"short body not read",
       "POST /_test/ignore-body HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", "ignored",
       true},
      {"short chunked body not read",
       "POST /_test/ignore-body HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk +
           "0\r\n\r\n",
       "ignored", true},
      {"chunked body beyond the drain limit not read",
       "POST /_test/ignore-body HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
           beyond_drain + "0\r\n\r\n",
       "ignored", false},
  };
  for (const auto& c : cases) {
    HttpClient client(Port());
    // The GET travels in the same Send as the case's request, so it is already waiting when the
    // server decides whether to keep the connection.
    client.Send(c.request + "GET /_test/html HTTP/1.1\r\nHost: x\r\n\r\n");
    ParsedResponse answer = client.Read();
    // When the handler reads the body, an interim 100 answer may come first; the final answer is
    // the one after it.
    if (answer.status == 100) answer = client.Read();
    EXPECT_EQ(answer.status, 200) << c.name;
    EXPECT_EQ(answer.body, c.want_body) << c.name;
    if (c.want_kept) {
      // Staying open is the default in HTTP/1.1, so a kept connection needs no Connection header.
      EXPECT_FALSE(answer.headers.Has("Connection")) << c.name;
      EXPECT_EQ(client.Read().body, "<html><body>hi</body></html>") << c.name << ": next answer";
    } else {
      EXPECT_EQ(answer.headers.Get("Connection"), "close") << c.name;
      // Nothing may follow the closing answer: the pipelined GET must be dropped, not answered
      // from an uncertain position in the stream.
      EXPECT_EQ(client.ReadAll(), "") << c.name << ": more after the last answer";
      EXPECT_TRUE(client.Closed()) << c.name;
    }
  }
}

// The three bodies have different sizes, 28, 2048 and 0, so answers in the wrong order cannot
// pass.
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
    // A std::string, since one case begins with a NUL: its length of 9 is given explicitly because
    // a plain literal would be cut off at that first byte. The field value of 65534 bytes is one
    // more than the longest accepted in RequestLinesServedAsHttpOneOne, so the two tests pin the
    // limit from both sides.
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
      {"field value longer than the parser holds",
       "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(65534, 'v') + "\r\n\r\n", 431},
      {"field name longer than the parser holds",
       "GET / HTTP/1.1\r\nHost: x\r\nX-" + std::string(70000, 'n') + ": v\r\n\r\n", 431},
      {"HTTP/2.0", "GET / HTTP/2.0\r\nHost: x\r\n\r\n", 505},
      {"HTTP/0.9", "GET / HTTP/0.9\r\nHost: x\r\n\r\n", 505},
      {"a version without a minor digit", "GET / HTTP/1\r\nHost: x\r\n\r\n", 400},
      {"a space in Host", "GET / HTTP/1.1\r\nHost: a b\r\n\r\n", 400},
      {"a slash in Host", "GET / HTTP/1.1\r\nHost: a/b\r\n\r\n", 400},
      {"two empty lines before the request line", "\r\n\r\nGET / HTTP/1.1\r\nHost: x\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    HttpClient client(Port());
    try {
      client.Send(c.bytes);
    } catch (const std::exception&) {
      // The server may close before a long request is fully sent; its answer is still there.
    }
    // Read as raw bytes up to the end of the connection, because the checks below look at the
    // status line and head exactly as sent.
    std::string answer = client.ReadAll();
    // The bad chunk size sits in the body, after a valid head, so the status is left open and only
    // the close is checked.
    if (c.want_status == 0) {
      EXPECT_TRUE(client.Closed()) << c.name;
    } else {
      EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.want_status) + " ", 0), 0)
          << c.name << ": " << answer.substr(0, 80);
      // Cut at the blank line so that a Date in the body could not satisfy the check; answers to
      // requests that fail in parsing need one too.
      std::string head = answer.substr(0, answer.find("\r\n\r\n"));
      EXPECT_NE(head.find("\r\nDate: "), std::string::npos) << c.name << ": no Date in " << head;
    }
    // A new connection after every case shows that the bad input harmed no more than its own
    // connection.
    EXPECT_EQ(Get(Port(), "/_test/html").status, 200) << "after " << c.name;
  }
}

// The accepted side of the limits in the test above: one leading empty line passes where two are
// refused, and minor versions above 1 are served where 0.9 and 2.0 get 505.
TEST_F(HttpLayer, RequestLinesServedAsHttpOneOne) {
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"one empty line before the request line", "\r\nGET /_test/html HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"HTTP/1.2", "GET /_test/html HTTP/1.2\r\nHost: x\r\n\r\n"},
      {"HTTP/1.9", "GET /_test/html HTTP/1.9\r\nHost: x\r\n\r\n"},
      {"the longest field value the parser holds",
       "GET /_test/html HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(65533, 'v') + "\r\n\r\n"},
      {"a Host with a port and an IPv6 literal",
       "GET /_test/html HTTP/1.1\r\nHost: [::1]:80\r\n\r\n"},
  };
  for (const auto& c : cases) {
    HttpClient client(Port());
    client.Send(c.bytes);
    ParsedResponse response = client.Read();
    EXPECT_EQ(response.status, 200) << c.name;
    EXPECT_EQ(response.body, "<html><body>hi</body></html>") << c.name;
    // The connection stays open, as for any HTTP/1.1 request.
    EXPECT_EQ(client.Request("GET", "/_test/nothing").status, 200) << c.name;
  }
  // An empty line after a body, as some clients send, is not taken for a request.
  HttpClient client(Port());
  // Content-Length is 2, so the body is "ab" and the final CR LF lies outside it, just ahead of
  // the next request line.
  client.Send("POST /_test/echo HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nab\r\n");
  EXPECT_EQ(client.Read().body, "ab");
  EXPECT_EQ(client.Request("GET", "/_test/html").status, 200);
}

// HTTP/1.0 has no chunked coding and closes by default, so the end of the connection marks the end
// of the 3000-byte body. These requests also carry no Host, which an HTTP/1.1 request may not
// omit.
TEST_F(HttpLayer, HttpOneZero) {
  HttpClient close_client(Port());
  close_client.Send("GET /_test/big HTTP/1.0\r\n\r\n");
  std::string answer = close_client.ReadAll();
  EXPECT_EQ(answer.find("Transfer-Encoding"), std::string::npos) << "no chunking for HTTP/1.0";
  // Looks for all 3000 bytes as one unbroken run, which framing inserted between pieces would
  // interrupt.
  EXPECT_NE(answer.find(std::string(3000, 'x')), std::string::npos);

  HttpClient keep_client(Port());
  keep_client.Send("GET /_test/html HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  ParsedResponse response = keep_client.Read();
  // Here the header is required, unlike in HTTP/1.1: an HTTP/1.0 client assumes a close unless the
  // answer says keep-alive.
  EXPECT_EQ(response.headers.Get("Connection"), "keep-alive");
  EXPECT_EQ(keep_client.Request("GET", "/_test/html").status, 200);
}

// A failure at this point costs the client its answer but not the server its life: the connection
// ends without a byte, the failure is logged, and other connections are still served.
TEST_F(HttpLayer, FailureOutsideRecoveryClosesWithoutAnswer) {
  HttpClient client(Port());
  client.Send("GET /_test/fail-while-answering HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(client.ReadAll(), "");
  std::string log = server_->process.Stderr();
  // The client's own port ties the log line to this connection in the shared log. The log is read
  // without waiting, so the check relies on the line being written before the connection closes.
  EXPECT_NE(log.find("http: panic serving 127.0.0.1:" + std::to_string(client.LocalPort()) +
                     ": in callback\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(Get(Port(), "/_test/html").status, 200);
}

// ShortLimits is a configuration whose read, idle and write limits are one second each.
testing_support::ServerConfig ShortLimits() {
  testing_support::ServerConfig config = testing_support::ServerConfig::Defaults();
  // Only these three limits change; everything else keeps its default, and each test using this
  // configuration starts its own server.
  for (const char* key : {"ReadTimeout", "IdleTimeout", "WriteTimeout"}) config.integers[key] = 1;
  return config;
}

// Each case stalls at a different stage of a connection, and the elapsed time must show that the
// one-second limit ended it, neither an early close nor the client's own read timeout.
TEST(HttpLayerLimits, StalledClientsAreClosedWhenTheirLimitPasses) {
  TestServer server(ShortLimits());
  struct {
    const char* name;
    std::string sent;         // at once
    std::string trickled;     // then a byte every 250 ms, for at most 1.25 s
    std::string want_answer;  // how what comes back starts; empty: nothing comes
  } cases[] = {
      {"a connection that sends nothing", "", "", ""},
      {"half a head", "GET /_test/html HTTP/1.1\r\nHost: x\r\n", "",
       "HTTP/1.1 408 Request Timeout\r\n"},
      {"a head that keeps coming a byte at a time", "G",
       "ET /_test/html HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 408 Request Timeout\r\n"},
      {"an idle keep-alive connection", "GET /_test/nothing HTTP/1.1\r\nHost: x\r\n\r\n", "",
       "HTTP/1.1 200 OK\r\n"},
      {"a body that stops coming",
       "POST /_test/hostile/body HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabc", "",
       "HTTP/1.1 400 Bad Request\r\n"},
  };
  for (const auto& c : cases) {
    HttpClient client(server.port);
    Clock::time_point began = Clock::now();
    client.Send(c.sent);
    for (char byte : c.trickled) {
      // Checked before each pause, so with 250 ms steps about five bytes leave, the last near 1.25
      // s. The one-second limit thus passes while bytes are still arriving.
      if (Clock::now() - began > std::chrono::milliseconds(1250)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      client.Send(std::string_view(&byte, 1));
    }
    // The 5 s cap lies above the 4.5 s bound checked below, so a connection that never closes
    // fails that bound instead of hanging the test.
    std::string answer = client.ReadAll(std::chrono::seconds(5));
    double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    EXPECT_EQ(answer.substr(0, c.want_answer.size()), c.want_answer) << c.name << ": " << answer;
    // An empty expectation matches any answer in the prefix check above, so silence has to be
    // checked separately.
    if (c.want_answer.empty()) {
      EXPECT_EQ(answer, "") << c.name;
    } else if (c.want_answer.find(" 408 ") != std::string::npos) {
      EXPECT_NE(answer.find("\r\nDate: "), std::string::npos) << c.name << ": " << answer;
    }
    // Zero wait: the close must already have happened by the time ReadAll returned.
    EXPECT_TRUE(client.Closed(std::chrono::milliseconds(0))) << c.name << ": still open";
    // A little under the one-second limit, to allow for the two processes not starting their
    // clocks at the same instant.
    EXPECT_GE(seconds, 0.9) << c.name << ": closed before its limit passed";
    // Slack for a loaded machine; a connection held open forever reads for the full 5 s.
    EXPECT_LE(seconds, 4.5) << c.name << ": closed " << seconds << " s after it began";
  }
  EXPECT_EQ(Get(server.port, "/_test/html").status, 200);
}

TEST(HttpLayerLimits, AnAnswerTheClientTakesNothingOfFails) {
  TestServer server(ShortLimits());
  constexpr std::size_t kSize = 64 << 20;  // far more than the sockets of both ends hold
  server.dir.Write("public/large.bin", std::string(kSize, 'L'));
  HttpClient client(server.port);
  client.Send("GET /large.bin HTTP/1.1\r\nHost: x\r\n\r\n");
  // Three seconds without reading is well past the one-second write limit, so the server must give
  // up while most of the file is still unsent.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  // Collects what the socket buffers had already taken, which still starts with a normal 200 head
  // because the failure comes later.
  std::string got = client.ReadAll(std::chrono::seconds(5));
  EXPECT_EQ(got.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << got.substr(0, 80);
  // A complete answer would be the head plus kSize bytes, so anything below kSize proves that it
  // was cut short.
  EXPECT_LT(got.size(), kSize) << "the whole answer waited for a client that read nothing for 3 s";
  EXPECT_TRUE(client.Closed(std::chrono::milliseconds(0)));
  EXPECT_EQ(Get(server.port, "/_test/html").status, 200);
}

// Uses a server of its own because the test ends it. Two connections are open when SIGTERM
// arrives, one in the middle of a head and one that has sent nothing, and they must be treated
// differently.
TEST(HttpLayerStopping, RequestsInProgressAreAnsweredAndTheirConnectionsClosed) {
  TestServer server;
  HttpClient half_sent(server.port);
  // The blank line that ends the head is held back until the shutdown has begun.
  half_sent.Send("GET /_test/html HTTP/1.1\r\nHost: x\r\n");
  HttpClient waiting(server.port);
  // Gives the server time to accept both connections and read the partial head; a signal that came
  // sooner could find no request begun.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::kill(server.process.Pid(), SIGTERM);
  // An assertion, because finishing the head before the shutdown starts would only test an
  // ordinary request.
  ASSERT_TRUE(server.process.WaitForOutput("shutting down")) << server.process.Stdout();

  // The head that had begun is answered, and the answer says that the connection ends.
  half_sent.Send("\r\n");
  ParsedResponse response = half_sent.Read();
  EXPECT_EQ(response.body, "<html><body>hi</body></html>");
  EXPECT_EQ(response.headers.Get("Connection"), "close");
  EXPECT_TRUE(half_sent.Closed());
  // A connection that was waiting for its first request is closed unanswered.
  EXPECT_TRUE(waiting.Closed(std::chrono::seconds(1)));
  // Exit status 0 within 10 s shows that the stop is orderly once both connections are gone.
  EXPECT_EQ(server.process.Wait(std::chrono::seconds(10)), 0);
}

}  // namespace
