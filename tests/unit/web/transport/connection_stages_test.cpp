#include "web/transport/connection_stages.h"

#include <gtest/gtest.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/http/error.hpp>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "support/memory_sink.h"

namespace web {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using testing_support::MemorySink;

constexpr std::string_view kPeer = "192.0.2.7:40001";

// Parsed feeds a whole head to a parser, as the reader would, and returns the parser.
std::unique_ptr<RequestParser> Parsed(std::string_view head) {
  auto parser = std::make_unique<RequestParser>();
  boost::system::error_code error;
  parser->put(asio::buffer(head.data(), head.size()), error);
  EXPECT_FALSE(error) << error.message() << " for " << testing::PrintToString(head);
  EXPECT_TRUE(parser->is_header_done());
  return parser;
}

// A request as the read stage makes it, before admission.
Request RequestOf(std::string_view head) { return RequestFromHead(Parsed(head)->get(), kPeer); }

// The read stage's failures: which answer each gets, or none when the connection just ends.
TEST(HeadRefusalTest, AnswersWhatTheClientCanUse) {
  struct Case {
    boost::system::error_code error;
    bool begun;
    std::optional<std::string_view> answer;
  };
  const Case cases[] = {
      {http::error::header_limit, true, "431 Request Header Fields Too Large"},
      {http::error::header_limit, false, "431 Request Header Fields Too Large"},
      {make_error_code(boost::system::errc::protocol_not_supported), true,
       "505 HTTP Version Not Supported"},
      {asio::error::timed_out, true, "408 Request Timeout"},
      // Idle past the limit without a byte: the client is not waiting for anything.
      {asio::error::timed_out, false, std::nullopt},
      {http::error::end_of_stream, false, std::nullopt},
      {asio::error::eof, true, std::nullopt},
      {asio::error::connection_reset, true, std::nullopt},
      {asio::error::broken_pipe, true, std::nullopt},
      {http::error::partial_message, true, std::nullopt},
      {asio::error::operation_aborted, false, std::nullopt},
      {asio::error::no_memory, true, std::nullopt},
      {http::error::bad_method, true, "400 Bad Request"},
      {http::error::bad_field, true, "400 Bad Request"},
      {http::error::bad_content_length, true, "400 Bad Request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message() + (c.begun ? ", begun" : ", nothing yet"));
    std::optional<Refusal> refusal = HeadRefusal(c.error, c.begun);
    if (!c.answer) {
      EXPECT_FALSE(refusal);
      continue;
    }
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->status_line, *c.answer);
    EXPECT_EQ(refusal->body, *c.answer);
  }
}

TEST(RequestFromHeadTest, KeepsTheHeadAsSent) {
  Request request = RequestOf(
      "POST /a%20b?x=1 HTTP/1.1\r\nHost: example.com\r\nX-Tag: one\r\nx-tag: two\r\n"
      "Content-Length: 3\r\n\r\n");
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/a%20b?x=1");
  EXPECT_EQ(request.version, 11);
  EXPECT_EQ(request.remote_addr, kPeer);
  EXPECT_EQ(request.headers.Get("Host"), "example.com");
  EXPECT_EQ(request.headers.Count("X-Tag"), 2u);
  // The path and query are set by admission only, once the target is known to be good.
  EXPECT_EQ(request.path, "");
  EXPECT_EQ(request.raw_query, "");
}

TEST(RequestFromHeadTest, VersionIsTenOrEleven) {
  EXPECT_EQ(RequestOf("GET / HTTP/1.0\r\n\r\n").version, 10);
  EXPECT_EQ(RequestOf("GET / HTTP/1.1\r\nHost: h\r\n\r\n").version, 11);
}

// Admission, in the order its rules apply: the first that fails gives the answer.
TEST(AdmitTest, RefusesWhatCannotBeServed) {
  constexpr std::string_view kBad = "400 Bad Request";
  struct Case {
    std::string_view head;
    std::optional<Refusal> refusal;
  };
  const Case cases[] = {
      {"GET /%zz HTTP/1.1\r\nHost: h\r\n\r\n", Refusal{kBad, kBad}},
      // The target is looked at before the Host field.
      {"GET /%zz HTTP/1.1\r\n\r\n", Refusal{kBad, kBad}},
      {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
       Refusal{"501 Not Implemented", "Unsupported transfer encoding"}},
      // The coding is looked at before the Host field.
      {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
       Refusal{"501 Not Implemented", "Unsupported transfer encoding"}},
      {"GET / HTTP/1.1\r\n\r\n", Refusal{kBad, "400 Bad Request: missing required Host header"}},
      {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n",
       Refusal{kBad, "400 Bad Request: too many Host headers"}},
      {"GET / HTTP/1.0\r\nHost: a\r\nHost: a\r\n\r\n",
       Refusal{kBad, "400 Bad Request: too many Host headers"}},
      {"GET / HTTP/1.1\r\nHost: a/b\r\n\r\n",
       Refusal{kBad, "400 Bad Request: invalid Host header"}},
      {"GET / HTTP/1.1\r\nHost: h\r\n\r\n", std::nullopt},
      {"GET / HTTP/1.1\r\nHost:\r\n\r\n", std::nullopt},
      {"GET / HTTP/1.0\r\n\r\n", std::nullopt},  // HTTP/1.0 needs no Host
      {"GET * HTTP/1.1\r\nHost: h\r\n\r\n", std::nullopt},
      {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n", std::nullopt},
      {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding:  Chunked \r\n\r\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.head));
    Request request = RequestOf(c.head);
    std::optional<Refusal> refusal = Admit(request);
    EXPECT_EQ(refusal.has_value(), c.refusal.has_value());
    if (refusal && c.refusal) {
      EXPECT_EQ(refusal->status_line, c.refusal->status_line);
      EXPECT_EQ(refusal->body, c.refusal->body);
    }
  }
}

TEST(AdmitTest, AdmittedRequestHasItsPathAndQuery) {
  struct Case {
    std::string_view head;
    std::string_view path;
    std::string_view raw_query;
  };
  const Case cases[] = {
      {"GET /a%20b/c?x=%20&y HTTP/1.1\r\nHost: h\r\n\r\n", "/a b/c", "x=%20&y"},
      {"GET http://h/p?q HTTP/1.1\r\nHost: h\r\n\r\n", "/p", "q"},
      {"GET / HTTP/1.0\r\n\r\n", "/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.head));
    Request request = RequestOf(c.head);
    ASSERT_FALSE(Admit(request));
    EXPECT_EQ(request.path, c.path);
    EXPECT_EQ(request.raw_query, c.raw_query);
  }
}

// RespondWith is a handler that answers with body.
RequestHandler RespondWith(std::string body) {
  return [body = std::move(body)](ResponseWriter& response, Request&) {
    std::error_code error;
    response.Write(body, error);
  };
}

TEST(ServeTest, HandlerAnswers) {
  MemorySink sink;
  HttpResponse response(sink, {});
  Request request = RequestOf("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  ASSERT_FALSE(Admit(request));
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Serve(RespondWith("hello"), response, request, kPeer));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(FinishKeepsAlive(response, false));
  std::string bytes = sink.Bytes();
  EXPECT_EQ(bytes.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << bytes;
  EXPECT_NE(bytes.find("\r\nContent-Length: 5\r\n"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.substr(bytes.size() - 9), "\r\n\r\nhello");
}

// A failure that leaves the handler is logged against the connection's peer, even when a step
// rewrote the request's address, and nothing is sent: the connection ends unanswered.
TEST(ServeTest, FailureIsLoggedAndLeavesNoAnswer) {
  MemorySink sink;
  HttpResponse response(sink, {});
  Request request = RequestOf("GET / HTTP/1.1\r\nHost: h\r\n\r\n");
  ASSERT_FALSE(Admit(request));
  RequestHandler failing = [](ResponseWriter& answer, Request& served) {
    answer.WriteHeader(201);
    served.remote_addr = "203.0.113.9";
    throw std::runtime_error("the handler broke");
  };
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Serve(failing, response, request, kPeer));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find(" http: panic serving 192.0.2.7:40001: the handler broke\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("203.0.113.9"), std::string::npos) << log;
  EXPECT_EQ(sink.Bytes(), "");
}

constexpr bool kStopping = true;

// Whether the connection reads another request after the answer.
TEST(FinishKeepsAliveTest, KeepsAliveOnlyWhenBothSidesAllow) {
  struct Case {
    std::string_view name;
    HttpResponse::RequestInfo info;
    bool close_after;
    bool draining;
    bool keeps_alive;
    std::string_view connection_field;  // the answer's Connection field, "" for none
  };
  const Case cases[] = {
      {"HTTP/1.1", {}, false, false, true, ""},
      {"server stopping", {.stopping = &kStopping}, false, true, false, "close"},
      // The server began to stop after the head had gone out.
      {"stopping after the head", {}, false, true, false, ""},
      {"client closes", {.keep_alive = false}, false, false, false, "close"},
      {"answer closes", {}, true, false, false, "close"},
      {"HTTP/1.0 keep-alive", {.version = 10}, false, false, true, "keep-alive"},
      {"HTTP/1.0", {.version = 10, .keep_alive = false}, false, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySink sink;
    HttpResponse response(sink, c.info);
    if (c.close_after) response.CloseAfter();
    EXPECT_EQ(FinishKeepsAlive(response, c.draining), c.keeps_alive);
    // Finishing sent the whole answer: an empty 200 for a handler that wrote nothing.
    std::string bytes = sink.Bytes();
    EXPECT_EQ(bytes.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << bytes;
    EXPECT_NE(bytes.find("\r\nContent-Length: 0\r\n"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.substr(bytes.size() - 4), "\r\n\r\n");
    std::size_t field = bytes.find("\r\nConnection: ");
    std::string_view got = field == std::string::npos
                               ? ""
                               : std::string_view(bytes).substr(
                                     field + 14, bytes.find("\r\n", field + 2) - field - 14);
    EXPECT_EQ(got, c.connection_field) << bytes;
  }
}

// A write that fails leaves nothing to keep alive for.
TEST(FinishKeepsAliveTest, FailedAnswerCloses) {
  MemorySink sink;
  sink.fail_after = 0;
  HttpResponse response(sink, {});
  EXPECT_FALSE(FinishKeepsAlive(response, false));
}

}  // namespace
}  // namespace web
