/*
 * Runs small handlers against an HttpResponse that writes to a MemorySink, and compares the bytes
 * sent, the value of KeepAlive() and the errors reported with what is expected. Respond plays the
 * connection's part for the simple cases: it sets headers, status and body, calls Finish and
 * returns an Exchange without the Date field, which changes with the clock. Head and Chunk build
 * expected bytes, while WithoutDate, Unchunked and FieldValues take sent bytes apart. Tests that
 * need a stopping flag, an unread body, a file or a failing sink drive the response themselves.
 * They declare the sink, and whatever the request points to, before the response so that these
 * outlive it, and look at the outcome after Finish.
 */
#include "web/http/http_response.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/unique_fd.h"
#include "support/memory_sink.h"
#include "web/http/content_sniffer.h"

namespace web {
namespace {

using testing_support::MemorySink;

constexpr std::string_view kText = "text/plain; charset=utf-8";
constexpr std::string_view kPage = "This is a response";  // the answer of GET /test, 18 bytes
const std::string kLong(3000, 'a');                       // more than the output buffer holds

// Each constant names only what differs from RequestInfo's defaults, which the cases below take to
// be a GET over HTTP/1.1 on a connection that may stay open. Tests that need a stopping flag or an
// unread body copy one of these and set the pointer on the copy.
constexpr HttpResponse::RequestInfo kGet11{};
constexpr HttpResponse::RequestInfo kHead11{.head = true};
constexpr HttpResponse::RequestInfo kGet10{.version = 10};
constexpr HttpResponse::RequestInfo kGet10Close{.version = 10, .keep_alive = false};
constexpr HttpResponse::RequestInfo kGet11Close{.keep_alive = false};

// Head is a response head: the status line, the fields in order and the blank line.
std::string Head(std::string_view status, std::initializer_list<std::string_view> fields) {
  // The version is fixed, as answers to HTTP/1.0 requests are expected to carry HTTP/1.1 in the
  // status line too. Fields come without their line ends, and their order counts because callers
  // compare whole strings.
  std::string head = "HTTP/1.1 " + std::string(status) + "\r\n";
  for (std::string_view field : fields) head.append(field).append("\r\n");
  return head + "\r\n";
}

// Chunk frames data as one chunk of a chunked body (RFC 9112 section 7.1).
std::string Chunk(std::string_view data) {
  // The size line is hexadecimal without leading zeros: 18 bytes of data give "12". Twenty
  // characters hold the 16 digits of the largest 64-bit size and the terminating null. Empty data
  // would give "0", a blank line and so the very bytes of kLastChunk, which is why an empty write
  // must not be framed as a chunk.
  char size[20];
  std::snprintf(size, sizeof size, "%zx", data.size());
  return std::string(size) + "\r\n" + std::string(data) + "\r\n";
}

// A chunk of size zero ends the body, and the empty line after it says that no trailer fields
// follow.
constexpr std::string_view kLastChunk = "0\r\n\r\n";

// WithoutDate returns bytes with the head's one Date field removed, after checking that the head
// has exactly one and that it is an IMF-fixdate (RFC 9110 section 5.6.7).
std::string WithoutDate(const std::string& bytes) {
  // Static, so the pattern is compiled once although the reason phrase test alone comes through
  // here 500 times. It takes in the line breaks on both sides, so that only a whole field line
  // matches.
  static const std::regex kDateField(
      "\r\nDate: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]{2} "
      "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} GMT"
      "\r\n");
  // Without a blank line there is no complete head to check, so the bytes go back unchanged and
  // the caller's comparison shows them.
  std::size_t head_end = bytes.find("\r\n\r\n");
  if (head_end == std::string::npos) return bytes;
  // Keeps the line break that ends the last field, since the pattern needs one after the date even
  // when Date comes last. The second line break of the blank line stays behind for the return
  // statement to add again.
  std::string head = bytes.substr(0, head_end + 2);
  std::smatch date;
  std::size_t dates = 0;
  // Counts by the bare field name rather than by the pattern, so that a second Date field in some
  // other form is noticed as well. Stepping two bytes on passes the line break just matched but
  // not the one that ends this field, which may begin the next match.
  for (std::size_t at = head.find("\r\nDate:"); at != std::string::npos;
       at = head.find("\r\nDate:", at + 2)) {
    ++dates;
  }
  if (dates != 1 || !std::regex_search(head, date, kDateField)) {
    ADD_FAILURE() << "want one Date field of the IMF-fixdate form in "
                  << testing::PrintToString(head);
    return bytes;
  }
  // The match swallowed two line breaks, one before the field and one after it, so one is put back
  // to keep the neighbours apart. A head of status line, Date and X-App becomes status line, line
  // break, X-App; the rest starts with the break that completes the blank line, followed by the
  // body.
  return date.prefix().str() + "\r\n" + date.suffix().str() + bytes.substr(head_end + 2);
}

// Unchunked returns bytes with a chunked body decoded, so that responses that split the same
// body differently compare equal.
std::string Unchunked(const std::string& bytes) {
  std::size_t at = bytes.find("\r\n\r\n");
  // Looks in the head alone, up to and including its last line break, so that a body that happens
  // to contain the same text is not decoded.
  if (at == std::string::npos ||
      bytes.substr(0, at + 2).find("\r\nTransfer-Encoding: chunked\r\n") == std::string::npos) {
    return bytes;
  }
  at += 4;
  // The head is kept as it was, Transfer-Encoding included. Two results therefore compare equal
  // only if both were chunked or neither was.
  std::string out = bytes.substr(0, at);
  while (true) {
    std::size_t line_end = bytes.find("\r\n", at);
    if (line_end == std::string::npos) break;
    // Chunk sizes are hexadecimal: a line of "800" stands for 2048 bytes. Text without a
    // hexadecimal digit makes stoul throw, which fails the test.
    std::size_t size = std::stoul(bytes.substr(at, line_end - at), nullptr, 16);
    at = line_end + 2;
    // The last chunk must be followed by exactly one empty line. Anything after it, such as a
    // second last chunk, is reported here.
    if (size == 0) {
      EXPECT_EQ(bytes.substr(at), "\r\n") << "after the last chunk";
      return out;
    }
    out.append(bytes, at, size);
    at += size;
    EXPECT_EQ(bytes.substr(at, 2), "\r\n") << "after a chunk of " << size;
    // Passes the line break that closes the chunk's data, so that the next round starts at a size
    // line.
    at += 2;
  }
  // Reached when the bytes run out before a chunk of size zero. What was decoded so far is still
  // returned, so the comparison can show where the body stopped.
  ADD_FAILURE() << "a chunked body without its last chunk";
  return out;
}

// FieldValues returns the values of every head field named name, in order.
std::vector<std::string> FieldValues(const std::string& bytes, std::string_view name) {
  std::vector<std::string> values;
  // Cuts off the body, whose text could look like a field. If there is no blank line, npos + 2
  // wraps round to 1 and the head is at most one byte long, so the result is an empty list; tests
  // in which nothing was sent can therefore call this too.
  std::string head = bytes.substr(0, bytes.find("\r\n\r\n") + 2);
  // The leading line break ties the name to the start of a line, so that a field name ending in
  // the same letters is not taken for it. The comparison minds case, so callers pass the name as
  // it is spelled on the wire.
  std::string prefix = "\r\n" + std::string(name) + ": ";
  for (std::size_t at = head.find(prefix); at != std::string::npos;
       at = head.find(prefix, at + 2)) {
    // The value runs to the next line break. A field with an empty value gives an empty string,
    // which differs from an absent field, for which nothing is added.
    std::size_t start = at + prefix.size();
    values.push_back(head.substr(start, head.find("\r\n", start) - start));
  }
  return values;
}

// Headers is a list of fields a handler sets before the status.
using Headers = std::vector<std::pair<std::string, std::string>>;

// Exchange is what one response sent, its Date field removed.
struct Exchange {
  std::string bytes;
  // KeepAlive() as read after Finish. Earlier it may not be settled: a body shorter than its
  // declared length, for one, is recognised only when the response ends.
  bool keep_alive = false;
  std::error_code write_error;  // the last error a Write reported
};

// Respond runs a handler that sets headers, writes status (0: none) and writes the body in
// pieces, then finishes the response as the connection does.
Exchange Respond(HttpResponse::RequestInfo request, const Headers& headers, int status,
                 const std::vector<std::string>& writes, bool close_after = false) {
  MemorySink sink;
  HttpResponse response(sink, request);
  if (close_after) response.CloseAfter();
  for (const auto& [name, value] : headers) response.Headers().Add(name, value);
  // Zero stands for a handler that sets no status. It cannot be passed on, because WriteHeader
  // throws for it.
  if (status != 0) response.WriteHeader(status);
  Exchange exchange;
  for (const std::string& data : writes) {
    // A fresh error for each piece keeps one failure from being taken for another. Pieces after a
    // failed one are still written, as by a handler that ignores errors, and a later success does
    // not wipe out the error noted.
    std::error_code error;
    response.Write(data, error);
    if (error) exchange.write_error = error;
  }
  // Finish has to come before the bytes are read: a body that fits the buffer stays there until
  // now, and its head with it, since only the end of the body tells its length.
  response.Finish();
  exchange.bytes = WithoutDate(sink.Bytes());
  exchange.keep_alive = response.KeepAlive();
  return exchange;
}

// Covers how the end of the body is made known. Up to 2048 bytes are held back and sent with a
// computed Content-Length. A longer body is chunked for HTTP/1.1, and for HTTP/1.0 it ends with
// the connection. A valid length from the handler goes before both. One write of 2049 bytes leaves
// as a chunk of kSniffLength bytes and a chunk with the rest, while 2000 bytes buffered before an
// overflowing write go out as a chunk of their own. Handler fields precede the computed ones.
TEST(HttpResponse, Framing) {
  struct {
    const char* name;
    // The defaults here let a case name only what it is about: a plain HTTP/1.1 GET, no fields, no
    // status, no body, and an answer that succeeds and keeps the connection.
    HttpResponse::RequestInfo request = kGet11;
    Headers headers = {};
    int status = 0;
    std::vector<std::string> writes = {};
    bool close_after = false;
    // Everything sent apart from the Date field, chunk borders included, so a change in how writes
    // are gathered shows up even when the decoded body is the same.
    std::string want = {};
    bool want_keep_alive = true;
    // Writing 18 bytes under a declared length of 5 sends "This " and reports message_size, with
    // the connection still usable since exactly 5 bytes went out. A body under status 204 reports
    // operation_not_permitted and is not sent at all.
    std::error_code want_error = {};
  } cases[] = {
      {.name = "nothing written is an empty 200",
       .want = Head("200 OK", {"Content-Type: text/plain; charset=utf-8", "Content-Length: 0"})},
      {.name = "a short body gets its length",
       .writes = {std::string(kPage)},
       .want = Head("200 OK", {"Content-Type: text/plain; charset=utf-8", "Content-Length: 18"}) +
               std::string(kPage)},
      {.name = "short writes are gathered under one length",
       .writes = {"This is ", "", "a response"},
       .want = Head("200 OK", {"Content-Type: text/plain; charset=utf-8", "Content-Length: 18"}) +
               std::string(kPage)},
      {.name = "a body that fills the buffer exactly still gets its length",
       .writes = {std::string(HttpResponse::kBufferSize, 'a')},
       .want = Head("200 OK", {"Content-Type: text/plain; charset=utf-8", "Content-Length: 2048"}) +
               std::string(HttpResponse::kBufferSize, 'a')},
      {.name = "one byte more than the buffer is chunked",
       .writes = {std::string(HttpResponse::kBufferSize + 1, 'a')},
       .want = Head("200 OK",
                    {"Content-Type: text/plain; charset=utf-8", "Transfer-Encoding: chunked"}) +
               Chunk(std::string(kSniffLength, 'a')) +
               Chunk(std::string(HttpResponse::kBufferSize + 1 - kSniffLength, 'a')) +
               std::string(kLastChunk)},
      {.name = "buffered writes go out as the first chunk",
       .writes = {std::string(2000, 'a'), std::string(100, 'b')},
       .want = Head("200 OK",
                    {"Content-Type: text/plain; charset=utf-8", "Transfer-Encoding: chunked"}) +
               Chunk(std::string(2000, 'a')) + Chunk(std::string(100, 'b')) +
               std::string(kLastChunk)},
      {.name = "an empty write does not end a chunked body",
       .writes = {kLong, "", "b"},
       .want = Head("200 OK",
                    {"Content-Type: text/plain; charset=utf-8", "Transfer-Encoding: chunked"}) +
               Chunk(kLong.substr(0, kSniffLength)) + Chunk(kLong.substr(kSniffLength)) +
               Chunk("b") + std::string(kLastChunk)},
      {.name = "a long HTTP/1.0 body ends with the connection",
       .request = kGet10,
       .writes = {kLong},
       .want = Head("200 OK", {"Content-Type: text/plain; charset=utf-8"}) + kLong,
       .want_keep_alive = false},
      {.name = "a long body told to close is still chunked, and says it closes",
       .writes = {kLong},
       .close_after = true,
       .want = Head("200 OK", {"Content-Type: text/plain; charset=utf-8",
                               "Transfer-Encoding: chunked", "Connection: close"}) +
               Chunk(kLong.substr(0, kSniffLength)) + Chunk(kLong.substr(kSniffLength)) +
               std::string(kLastChunk),
       .want_keep_alive = false},
      {.name = "a long body of explicit length is sent as it is",
       .headers = {{"Content-Length", "3000"}},
       .writes = {kLong},
       .want = Head("200 OK", {"Content-Length: 3000", "Content-Type: text/plain; charset=utf-8"}) +
               kLong},
      {.name = "an explicit length on a short body is not repeated",
       .headers = {{"Content-Length", "18"}},
       .writes = {std::string(kPage)},
       .want = Head("200 OK", {"Content-Length: 18", "Content-Type: text/plain; charset=utf-8"}) +
               std::string(kPage)},
      {.name = "bytes beyond an explicit length are cut off",
       .headers = {{"Content-Length", "5"}},
       .writes = {std::string(kPage)},
       .want = Head("200 OK", {"Content-Length: 5", "Content-Type: text/plain; charset=utf-8"}) +
               "This ",
       .want_error = std::make_error_code(std::errc::message_size)},
      {.name = "a body shorter than its explicit length closes the connection",
       .headers = {{"Content-Length", "100"}},
       .writes = {std::string(kPage)},
       .want = Head("200 OK", {"Content-Length: 100", "Content-Type: text/plain; charset=utf-8"}) +
               std::string(kPage),
       .want_keep_alive = false},
      {.name = "an invalid explicit length is dropped and the length computed",
       .headers = {{"Content-Length", "18x"}},
       .writes = {std::string(kPage)},
       .want = Head("200 OK", {"Content-Type: text/plain; charset=utf-8", "Content-Length: 18"}) +
               std::string(kPage)},
      {.name = "a negative explicit length is dropped",
       .headers = {{"Content-Length", "-1"}},
       .writes = {kLong},
       .want = Head("200 OK",
                    {"Content-Type: text/plain; charset=utf-8", "Transfer-Encoding: chunked"}) +
               Chunk(kLong.substr(0, kSniffLength)) + Chunk(kLong.substr(kSniffLength)) +
               std::string(kLastChunk)},
      {.name = "a handler's Transfer-Encoding is not sent",
       .headers = {{"Transfer-Encoding", "chunked"}},
       .writes = {std::string(kPage)},
       .want = Head("200 OK", {"Content-Type: text/plain; charset=utf-8", "Content-Length: 18"}) +
               std::string(kPage)},
      {.name = "an error status with a body",
       .status = 404,
       .writes = {"not found"},
       .want =
           Head("404 Not Found", {"Content-Type: text/plain; charset=utf-8", "Content-Length: 9"}) +
           "not found"},
      {.name = "a status without a reason phrase",
       .status = 299,
       .want = Head("299 status code 299",
                    {"Content-Type: text/plain; charset=utf-8", "Content-Length: 0"})},
      {.name = "204 has neither body nor length",
       .headers = {{"Content-Length", "5"}},
       .status = 204,
       .writes = {"hello"},
       .want = Head("204 No Content", {}),
       .want_error = std::make_error_code(std::errc::operation_not_permitted)},
      {.name = "304 drops the type and the length",
       .headers = {{"Content-Type", "text/css"}, {"Content-Length", "20"}, {"X-Kept", "1"}},
       .status = 304,
       .want = Head("304 Not Modified", {"X-Kept: 1"})},
  };
  for (const auto& c : cases) {
    Exchange got = Respond(c.request, c.headers, c.status, c.writes, c.close_after);
    EXPECT_EQ(got.bytes, c.want) << c.name;
    // Checked apart from the bytes, because an answer may close without saying so: the long
    // HTTP/1.0 body has no Connection field and still ends the connection.
    EXPECT_EQ(got.keep_alive, c.want_keep_alive) << c.name << ": KeepAlive()";
    EXPECT_EQ(got.write_error, c.want_error) << c.name << ": Write error";
  }
}

TEST(HttpResponse, StatusLineCarriesTheRegisteredReasonPhrase) {
  // Every registered code from 100 to 599 (RFC 9110 section 15 and the IANA registry); the log's
  // older wordings (413, 414, 416) do not reach the wire.
  const std::map<int, std::string_view> registered = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Content Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Content"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  // Every number in the range is tried, so a phrase given to an unregistered code fails just as a
  // missing one does. 404 must read "404 Not Found", while 306, which is not in the table, must
  // read "306 status code 306".
  for (int code = 100; code <= 599; ++code) {
    auto phrase = registered.find(code);
    std::string want = "HTTP/1.1 " + std::to_string(code) + " " +
                       (phrase != registered.end() ? std::string(phrase->second)
                                                   : "status code " + std::to_string(code)) +
                       "\r\n";
    // Respond also takes out the Date field and fails if there is not exactly one, so each of
    // these statuses, 1xx and 204 included, is held to that as well.
    std::string got = Respond(kGet11, {}, code, {}).bytes;
    // Compares up to and including the first line break, so that extra text after the phrase is
    // noticed. The framing fields, which differ between statuses, are left to the other tests.
    EXPECT_EQ(got.substr(0, got.find("\r\n") + 2), want) << code;
  }
}

// A HEAD answer sends the head alone and may state a length only if it is known: declared by the
// handler, or counted when a body that is not empty fits the buffer. Having no body to delimit, it
// is never chunked, and it keeps the connection even where the same GET would have to close.
TEST(HttpResponse, Head) {
  struct {
    const char* name;
    HttpResponse::RequestInfo request = kHead11;
    Headers headers = {};
    std::vector<std::string> writes = {};
    std::string want = {};
    // False where the two heads rightly differ. GET states a length of 0 for an empty body and
    // names the chunked coding for a long one, and HEAD leaves both out.
    bool want_same_as_get = false;  // the head equals the one the same handler sends to GET
  } cases[] = {
      {.name = "an empty body gives no length",
       .want = Head("200 OK", {"Content-Type: text/plain; charset=utf-8"}),
       .want_same_as_get = false},
      {.name = "a short body gives the length it would have had",
       .writes = {std::string(kPage)},
       .want = Head("200 OK", {"Content-Type: text/plain; charset=utf-8", "Content-Length: 18"}),
       .want_same_as_get = true},
      {.name = "an explicit length is kept",
       .headers = {{"Content-Length", "3000"}},
       .writes = {kLong},
       .want = Head("200 OK", {"Content-Length: 3000", "Content-Type: text/plain; charset=utf-8"}),
       .want_same_as_get = true},
      {.name = "a long body is neither measured nor chunked",
       .writes = {kLong},
       .want = Head("200 OK", {"Content-Type: text/plain; charset=utf-8"}),
       .want_same_as_get = false},
      {.name = "HTTP/1.0: a long body does not cost the connection",
       .request = {.head = true, .version = 10},
       .writes = {kLong},
       .want =
           Head("200 OK", {"Content-Type: text/plain; charset=utf-8", "Connection: keep-alive"}),
       .want_same_as_get = false},
  };
  for (const auto& c : cases) {
    Exchange got = Respond(c.request, c.headers, 0, c.writes);
    EXPECT_EQ(got.bytes, c.want) << c.name;
    EXPECT_TRUE(got.keep_alive) << c.name << ": KeepAlive()";
    if (c.want_same_as_get) {
      // Runs the same handler with only the method changed, so that version and connection
      // settings cannot be the cause of a difference.
      HttpResponse::RequestInfo get = c.request;
      get.head = false;
      std::string get_bytes = Respond(get, c.headers, 0, c.writes).bytes;
      // The four bytes added take in the blank line, which makes this the whole GET head without
      // its body, just what the HEAD answer consists of.
      EXPECT_EQ(got.bytes, get_bytes.substr(0, get_bytes.find("\r\n\r\n") + 4))
          << c.name << ": HEAD and GET heads differ";
    }
  }
}

TEST(HttpResponse, SniffsContentType) {
  std::string binary_in_prefix = kLong;
  // The last byte that is sniffed. Together with the string below, whose odd byte stands one place
  // further on, it pins the prefix to exactly kSniffLength bytes.
  binary_in_prefix[kSniffLength - 1] = '\x01';
  std::string binary_after_prefix = kLong;
  binary_after_prefix[kSniffLength] = '\x01';
  struct {
    const char* name;
    Headers headers;
    std::vector<std::string> writes;
    // Empty means that no such field may be sent, as for a body with a Content-Encoding. The last
    // two cases depend on where the binary byte lands: after 100 letters it has index 100 and
    // falls in the prefix although it came with the overflowing write; after 2000 it lies beyond
    // the prefix.
    std::vector<std::string> want;  // the Content-Type fields sent
  } cases[] = {
      {"text", {}, {std::string(kPage)}, {std::string(kText)}},
      {"no body is text", {}, {}, {std::string(kText)}},
      {"html", {}, {"<!DOCTYPE html><p>hi</p>"}, {"text/html; charset=utf-8"}},
      {"binary", {}, {std::string("\x00\x01\x02", 3)}, {"application/octet-stream"}},
      {"png", {}, {std::string("\x89PNG\r\n\x1a\n\0\0", 10)}, {"image/png"}},
      {"invalid UTF-8 without control bytes is text", {}, {"caf\xc3( \xff"}, {std::string(kText)}},
      {"a type already set is kept",
       {{"Content-Type", "application/json"}},
       {"<html>"},
       {"application/json"}},
      {"a Content-Encoding stops sniffing", {{"Content-Encoding", "gzip"}}, {"\x1f\x8b\x08"}, {}},
      {"a binary byte at the end of the sniffed prefix counts",
       {},
       {binary_in_prefix},
       {"application/octet-stream"}},
      {"a binary byte past the sniffed prefix does not",
       {},
       {binary_after_prefix},
       {std::string(kText)}},
      {"the prefix takes bytes of the write that overflows the buffer",
       {},
       {std::string(100, 'a'), "\x01" + kLong},
       {"application/octet-stream"}},
      {"a long buffered text is sniffed from what is buffered",
       {},
       {std::string(2000, 'a'), "\x01" + kLong},
       {std::string(kText)}},
  };
  for (const auto& c : cases) {
    Exchange got = Respond(kGet11, c.headers, 0, c.writes);
    // Fetches all fields of that name, so a sniffed type added beside the handler's own would also
    // fail the case.
    std::vector<std::string> types = FieldValues(got.bytes, "Content-Type");
    EXPECT_EQ(types, c.want) << c.name << ": Content-Type = " << testing::PrintToString(types)
                             << "; want " << testing::PrintToString(c.want);
  }
}

// Only the exception to a version's default is announced: close for HTTP/1.1, keep-alive for
// HTTP/1.0. A handler's close is found as a whole token in any case, so "Upgrade, CLOSE " closes
// and "closed" does not. A handler's keep-alive yields to close when the answer has to close.
TEST(HttpResponse, ConnectionHeader) {
  struct {
    const char* name;
    HttpResponse::RequestInfo request;
    Headers headers;
    std::vector<std::string> writes;
    std::vector<std::string> want;  // the Connection fields sent
    // What the connection will do, which the fields alone do not tell: an empty list goes with
    // true for HTTP/1.1 and with false for HTTP/1.0.
    bool want_keep_alive;
  } cases[] = {
      {"HTTP/1.1 keeps alive silently", kGet11, {}, {std::string(kPage)}, {}, true},
      {"HTTP/1.1 client asked to close", kGet11Close, {}, {std::string(kPage)}, {"close"}, false},
      {"HTTP/1.0 keep-alive is confirmed", kGet10, {}, {std::string(kPage)}, {"keep-alive"}, true},
      {"HTTP/1.0 keep-alive with nothing written", kGet10, {}, {}, {"keep-alive"}, true},
      {"HTTP/1.0 without keep-alive closes silently",
       kGet10Close,
       {},
       {std::string(kPage)},
       {},
       false},
      {"HTTP/1.0 with a body of unknown length closes", kGet10, {}, {kLong}, {}, false},
      {"HTTP/1.0 with a long body of known length keeps alive",
       kGet10,
       {{"Content-Length", "3000"}},
       {kLong},
       {"keep-alive"},
       true},
      {"a handler's close is sent once and closes",
       kGet11,
       {{"Connection", "close"}},
       {std::string(kPage)},
       {"close"},
       false},
      {"close among other tokens, in any case",
       kGet11,
       {{"Connection", "Upgrade, CLOSE "}},
       {std::string(kPage)},
       {"Upgrade, CLOSE"},
       false},
      {"a handler's keep-alive on an answer that closes gives way",
       kGet11Close,
       {{"Connection", "keep-alive"}},
       {std::string(kPage)},
       {"close"},
       false},
      {"a token that only contains close",
       kGet11,
       {{"Connection", "closed"}},
       {},
       {"closed"},
       true},
  };
  for (const auto& c : cases) {
    Exchange got = Respond(c.request, c.headers, 0, c.writes);
    std::vector<std::string> connection = FieldValues(got.bytes, "Connection");
    EXPECT_EQ(connection, c.want) << c.name
                                  << ": Connection = " << testing::PrintToString(connection)
                                  << "; want " << testing::PrintToString(c.want);
    EXPECT_EQ(got.keep_alive, c.want_keep_alive) << c.name << ": KeepAlive()";
  }
}

TEST(HttpResponse, StoppingClosesTheConnection) {
  struct {
    const char* name;
    HttpResponse::RequestInfo request;
    bool stopping_before;  // stopping already when the response is made
    // In the third case only this flag is set. It can still reach the head because kPage, at 18
    // bytes, waits in the buffer until Finish, and the Connection field is decided when the head
    // is made.
    bool stopping_later;   // stopping by the time it is finished
    std::vector<std::string> want;
    bool want_keep_alive;
  } cases[] = {
      {"not stopping", kGet11, false, false, {}, true},
      {"stopping from the start", kGet11, true, true, {"close"}, false},
      {"stopping while the handler runs", kGet11, false, true, {"close"}, false},
      {"HTTP/1.0 keep-alive is not confirmed", kGet10, true, true, {}, false},
  };
  for (const auto& c : cases) {
    bool stopping = c.stopping_before;
    HttpResponse::RequestInfo request = c.request;
    // The response gets a pointer, not a value, so the assignment between Write and Finish is seen
    // by it. The variable is declared first and so outlives the response.
    request.stopping = &stopping;
    MemorySink sink;
    HttpResponse response(sink, request);
    std::error_code error;
    response.Write(kPage, error);
    stopping = c.stopping_later;
    response.Finish();
    std::vector<std::string> connection = FieldValues(sink.Bytes(), "Connection");
    EXPECT_EQ(connection, c.want) << c.name
                                  << ": Connection = " << testing::PrintToString(connection);
    EXPECT_EQ(response.KeepAlive(), c.want_keep_alive) << c.name << ": KeepAlive()";
  }
}

// UnreadBodyStub settles as told and records the bytes sent before it was asked.
class UnreadBodyStub final : public UnreadBody {
 public:
  UnreadBodyStub(const MemorySink& sink, bool reusable) : sink_(sink), reusable_(reusable) {}
  // Returns what the response needs to know: true if the connection can serve another request
  // after the unread body, false if it has to close.
  bool Settle() override {
    ++calls;
    // Taken at the moment of the call. Any byte already in the sink would mean that the head had
    // left before the answer about the connection was known.
    sent_before = sink_.Bytes().size();
    return reusable_;
  }
  int calls = 0;
  // Stays 0 if Settle is not called, so it proves the order only together with the count of calls.
  std::size_t sent_before = 0;

 private:
  // A reference, since the stub has to see the sink as it is when Settle runs. The sink must
  // therefore outlive the stub.
  const MemorySink& sink_;
  bool reusable_;
};

// The request's unread body is settled before the head goes out, so that the head can say
// whether the connection stays; an answer that closes anyway does not wait for it.
TEST(HttpResponse, UnreadBodyIsSettledBeforeTheHead) {
  struct {
    const char* name;
    HttpResponse::RequestInfo request;
    std::string body;
    bool reusable;
    // Once for an answer that might keep the connection, even if the outcome is that it cannot.
    // None when the client asked to close, as the result could not change anything.
    int want_calls;
    std::vector<std::string> want;  // the Connection fields sent
    bool want_keep_alive;
  } cases[] = {
      {"body dropped", kGet11, std::string(kPage), true, 1, {}, true},
      {"body that cannot be dropped", kGet11, std::string(kPage), false, 1, {"close"}, false},
      {"streamed answer, body that cannot be dropped", kGet11, kLong, false, 1, {"close"}, false},
      {"nothing written", kGet11, "", false, 1, {"close"}, false},
      {"HTTP/1.0 keep-alive is not confirmed", kGet10, std::string(kPage), false, 1, {}, false},
      {"client asked to close", kGet11Close, std::string(kPage), true, 0, {"close"}, false},
  };
  for (const auto& c : cases) {
    MemorySink sink;
    UnreadBodyStub body(sink, c.reusable);
    HttpResponse::RequestInfo request = c.request;
    request.unread_body = &body;
    HttpResponse response(sink, request);
    std::error_code error;
    // An empty body skips Write altogether, so that the case with nothing written reaches Settle
    // through Finish alone. With kLong the head leaves during Write, and Settle has to come before
    // that.
    if (!c.body.empty()) response.Write(c.body, error);
    response.Finish();
    EXPECT_EQ(body.calls, c.want_calls) << c.name << ": Settle calls";
    EXPECT_EQ(body.sent_before, 0u) << c.name << ": bytes sent before Settle";
    std::vector<std::string> connection = FieldValues(sink.Bytes(), "Connection");
    EXPECT_EQ(connection, c.want) << c.name
                                  << ": Connection = " << testing::PrintToString(connection);
    EXPECT_EQ(response.KeepAlive(), c.want_keep_alive) << c.name << ": KeepAlive()";
  }
}

// The status is fixed by the first WriteHeader or, without one, by the first Write, which implies
// 200. A later status changes neither Status() nor the status line and does not throw; it only
// leaves a message on the standard log.
TEST(HttpResponse, FirstStatusWins) {
  struct {
    const char* name;
    std::function<void(HttpResponse&)> handler;
    int want_status;
    std::string want_status_line;
    bool want_report;  // "http: multiple response.WriteHeader calls" on the standard log
  } cases[] = {
      {"one status", [](HttpResponse& r) { r.WriteHeader(404); }, 404, "HTTP/1.1 404 Not Found",
       false},
      {"a second status is ignored",
       [](HttpResponse& r) {
         r.WriteHeader(404);
         r.WriteHeader(500);
       },
       404, "HTTP/1.1 404 Not Found", true},
      {"a body first sends 200",
       [](HttpResponse& r) {
         std::error_code error;
         // One byte stays in the buffer, so no head has been sent when the next line asks for 500.
         // The status is settled by the write itself and not by the sending.
         r.Write("x", error);
         r.WriteHeader(500);
       },
       200, "HTTP/1.1 200 OK", true},
      {"a status after the head went out",
       [](HttpResponse& r) {
         std::error_code error;
         r.WriteHeader(201);
         // 3000 bytes overflow the buffer, so here the head with 201 is already in the sink when
         // the second status arrives.
         r.Write(kLong, error);
         r.WriteHeader(500);
       },
       201, "HTTP/1.1 201 Created", true},
  };
  for (const auto& c : cases) {
    MemorySink sink;
    HttpResponse response(sink, kGet11);
    // The capture has to begin before the handler runs and be ended in the same round, as
    // GoogleTest allows only one capture of stderr at a time.
    testing::internal::CaptureStderr();
    c.handler(response);
    response.Finish();
    std::string log = testing::internal::GetCapturedStderr();
    std::string bytes = sink.Bytes();
    EXPECT_EQ(response.Status(), c.want_status) << c.name << ": Status()";
    EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")), c.want_status_line) << c.name;
    // The search takes in the line end but not the start of the line, so the log may put something
    // such as a time in front of the message.
    EXPECT_EQ(log.find("http: multiple response.WriteHeader calls\n") != std::string::npos,
              c.want_report)
        << c.name << ": standard log " << testing::PrintToString(log);
  }
}

// A status must have exactly three digits: 100 and 999 are the outermost values taken, 99 and 1000
// the nearest ones refused. Codes such as 999 are accepted though no phrase is registered for
// them.
TEST(HttpResponse, RejectsStatusesOutOfRange) {
  struct {
    int status;
    bool want_thrown;
  } cases[] = {{-1, true}, {0, true}, {99, true}, {100, false}, {999, false}, {1000, true}};
  for (const auto& c : cases) {
    MemorySink sink;
    HttpResponse response(sink, kGet11);
    bool thrown = false;
    try {
      // Only invalid_argument counts as a refusal. Any other exception escapes the handler below
      // and fails the test. Finish is not called, since nothing but this call is examined.
      response.WriteHeader(c.status);
    } catch (const std::invalid_argument&) {
      thrown = true;
    }
    EXPECT_EQ(thrown, c.want_thrown) << "WriteHeader(" << c.status << ") threw = " << thrown;
  }
}

// The fields that count are those present when WriteHeader is called, even though no byte has left
// by then. Later changes must not reach the wire, nor may they steer the response: a late
// Content-Type does not stop sniffing and a late Content-Length does not limit the body.
TEST(HttpResponse, HeadersFrozenAtTheStatus) {
  struct {
    const char* name;
    std::function<void(HttpResponse&)> handler;
    std::string want;
  } cases[] = {
      {"changes after the status are not sent",
       [](HttpResponse& r) {
         r.Headers().Set("X-Before", "1");
         r.WriteHeader(200);
         // Change, addition and removal are each tried after the status. The expected head still
         // has X-Before with the value 1 and no X-After.
         r.Headers().Set("X-Before", "changed");
         r.Headers().Set("X-After", "2");
         r.Headers().Del("X-Before");
       },
       Head("200 OK",
            {"X-Before: 1", "Content-Type: text/plain; charset=utf-8", "Content-Length: 0"})},
      {"a type set after the status leaves the body sniffed",
       [](HttpResponse& r) {
         r.WriteHeader(200);
         r.Headers().Set("Content-Type", "application/json");
         std::error_code error;
         r.Write("<html>", error);
       },
       Head("200 OK", {"Content-Type: text/html; charset=utf-8", "Content-Length: 6"}) + "<html>"},
      {"a length set after the status is not the body's",
       [](HttpResponse& r) {
         r.WriteHeader(200);
         // Were this length taken up, the 18 bytes written next would be cut to 5 and Write would
         // report an error. The head expected has the computed 18.
         r.Headers().Set("Content-Length", "5");
         std::error_code error;
         r.Write(kPage, error);
       },
       Head("200 OK", {"Content-Type: text/plain; charset=utf-8", "Content-Length: 18"}) +
           std::string(kPage)},
  };
  for (const auto& c : cases) {
    MemorySink sink;
    HttpResponse response(sink, kGet11);
    c.handler(response);
    response.Finish();
    EXPECT_EQ(WithoutDate(sink.Bytes()), c.want) << c.name;
  }
}

TEST(HttpResponse, HeadersAfterTheStatusShowWhatWasSent) {
  MemorySink sink;
  HttpResponse response(sink, kGet11);
  response.Headers().Set("X-Before", "1");
  response.WriteHeader(200);
  // Freezing must not empty the map the handler sees: code that runs after the status can still
  // look up what it set before.
  EXPECT_EQ(response.Headers().Get("X-Before"), "1") << "Headers() after the status";
}

TEST(HttpResponse, HeadersHeldAcrossTheStatusAreFrozenToo) {
  MemorySink sink;
  HttpResponse response(sink, kGet11);
  // Takes the reference before the status. Freezing only what later calls of Headers() return
  // would pass the tests above and fail here, because this handle still leads to the map that was
  // there first.
  HeaderMap& headers = response.Headers();
  response.WriteHeader(200);
  headers.Set("X-After", "2");
  response.Finish();
  std::vector<std::string> after = FieldValues(sink.Bytes(), "X-After");
  EXPECT_TRUE(after.empty()) << "X-After = " << testing::PrintToString(after) << "; want none";
}

// Works on the raw bytes, as Respond would take the Date field out. Comparing the whole list shows
// both that the handler's value is kept and that no second Date is added.
TEST(HttpResponse, KeepsTheHandlersDate) {
  MemorySink sink;
  HttpResponse response(sink, kGet11);
  response.Headers().Set("Date", "Tue, 14 Nov 2023 22:13:20 GMT");
  response.Finish();
  std::vector<std::string> dates = FieldValues(sink.Bytes(), "Date");
  EXPECT_EQ(dates, std::vector<std::string>{"Tue, 14 Nov 2023 22:13:20 GMT"})
      << "Date = " << testing::PrintToString(dates);
}

TEST(HttpResponse, FieldValuesCannotSplitTheHead) {
  const std::string large(64 * 1024, 'v');
  struct {
    const char* name;
    std::string field;
    std::string value;
    // Each carriage return and each line feed becomes one space, so a break of both gives two:
    // "a\r\nX-Injected: 1" is sent as "a  X-Injected: 1". Blanks at the ends are trimmed, and a
    // value of nothing else is sent empty, whereas a field with an invalid name is dropped
    // altogether.
    std::vector<std::string> want;  // the values sent under the field's name
  } cases[] = {
      {"line breaks become spaces", "X-Value", "a\r\nX-Injected: 1", {"a  X-Injected: 1"}},
      {"a lone line feed", "X-Value", "a\nb\rc", {"a b c"}},
      {"surrounding blanks are trimmed", "X-Value", " \t padded value \r\n", {"padded value"}},
      {"a value of blanks only is empty", "X-Value", " \t ", {""}},
      {"64 KiB go out whole", "X-Value", large, {large}},
      {"bytes beyond ASCII go out as they are",
       "X-Value",
       "caf\xc3\xa9 \xff\xfe",
       {"caf\xc3\xa9 \xff\xfe"}},
      {"a name with a space is not sent", "X Value", "1", {}},
      {"a name with a colon is not sent", "X:Value", "1", {}},
      {"a name beyond ASCII is not sent", "Caf\xc3\xa9", "1", {}},
  };
  for (const auto& c : cases) {
    Exchange got = Respond(kGet11, {{c.field, c.value}}, 0, {});
    std::vector<std::string> values = FieldValues(got.bytes, CanonicalHeaderKey(c.field));
    // The message is cut to 200 characters so that a failure of the 64 KiB value does not flood
    // the test output.
    EXPECT_EQ(values, c.want) << c.name << ": " << c.field << " = "
                              << testing::PrintToString(values).substr(0, 200);
    EXPECT_EQ(got.bytes.find("\r\nX-Injected"), std::string::npos) << c.name << ": head split";
    // With nothing written, Content-Length: 0 must be the last field and be followed at once by
    // the blank line. This shows that a dropped or altered field did not damage what comes after
    // it.
    EXPECT_NE(got.bytes.find("\r\nContent-Length: 0\r\n\r\n"), std::string::npos)
        << c.name << ": the rest of the head is intact";
  }
  // A line break at each place of values shorter than, as long as and longer than the words
  // of the scan, either byte.
  const std::string letters = "abcdefghijklmnopqrstuvw";
  for (std::size_t length : {3u, 7u, 8u, 9u, 15u, 16u, 17u, 23u}) {
    const std::string clean = letters.substr(0, length);
    for (char line_break : {'\r', '\n'}) {
      // The first and last places are left out, because a break there turns into a blank at the
      // edge and is trimmed, which would make the value shorter. Length 3 thus has one place to
      // try and length 23 has 21; over all lengths and both bytes this makes 164 values.
      for (std::size_t at = 1; at + 1 < clean.size(); ++at) {
        std::string value = clean;
        value[at] = line_break;
        std::string want = clean;
        // Exactly one character changes and the length stays the same, so a scan that stops early
        // or skips a neighbour shows up as a difference.
        want[at] = ' ';
        Exchange got = Respond(kGet11, {{"X-Value", value}}, 0, {});
        EXPECT_EQ(FieldValues(got.bytes, "X-Value"), std::vector<std::string>{want})
            << "line break " << int{line_break} << " at " << at << " of " << length;
      }
    }
  }
  // One invalid name among valid ones: only it is left out, wherever it stands.
  for (std::size_t bad = 0; bad < 3; ++bad) {
    Headers fields = {{"X-One", "1"}, {"X-Two", "2"}, {"X-Three", "3"}};
    // Only the name is replaced, the value stays. With bad at 1, the fields expected are X-One
    // with 1 and X-Three with 3, and nothing under the bad name.
    fields[bad].first = "X Bad";
    Exchange got = Respond(kGet11, fields, 0, {});
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::vector<std::string> want;
      if (i != bad) want.push_back(fields[i].second);
      EXPECT_EQ(FieldValues(got.bytes, CanonicalHeaderKey(fields[i].first)), want)
          << fields[i].first << " with the invalid name at " << bad;
    }
  }
}

// MemoryFile is an anonymous file holding content, for SendFile.
base::UniqueFd MemoryFile(const std::string& content) {
  // The file lives in memory and goes away with its last descriptor, so there is nothing to clean
  // up. The name is just a label, and many such files may share it.
  base::UniqueFd fd(::memfd_create("http_response_test", MFD_CLOEXEC));
  EXPECT_TRUE(fd.Valid()) << "memfd_create";
  // Writing leaves the descriptor's own position at the end of the content. SendFile therefore has
  // to read from the offset it is given; reading from the current position would find nothing.
  EXPECT_EQ(::write(fd.Get(), content.data(), content.size()),
            static_cast<ssize_t>(content.size()));
  return fd;
}

// FileContent is size bytes of text that differ from one position to the next, so that an
// offset gone wrong shows.
std::string FileContent(std::size_t size) {
  std::string content;
  // Writes the numbers from 0 up, each followed by a space, until there is enough, then the
  // overhang is cut: a size of 5 gives "0 1 2". A size of zero skips the loop and gives an empty
  // string.
  for (std::size_t i = 0; content.size() < size; ++i) content += std::to_string(i) + ' ';
  content.resize(size);
  return content;
}

// CallsFromFile returns, per call the sink took, whether it sent from the file.
std::vector<bool> CallsFromFile(const MemorySink& sink) {
  std::vector<bool> calls;
  for (const MemorySink::Sent& call : sink.calls) calls.push_back(call.from_file);
  return calls;
}

// Checks which route the bytes of a file take. With a declared length, a piece of up to
// kSmallFileSize bytes is copied and leaves in one call with the head, and one byte more makes a
// second call that sends from the file. Once the head has gone, even a piece of exactly that size
// goes from the file. HEAD makes a single call whatever the size, and no route may change the
// bytes themselves.
TEST(HttpResponse, SendFile) {
  constexpr std::size_t kSmall = HttpResponse::kSmallFileSize;
  constexpr std::size_t kLarge = 64 * 1024;
  // A piece of the file sent by one SendFile call.
  struct Piece {
    // Counted from the start of the file, not of the body, so a piece at offset 10 may still open
    // the body.
    std::size_t offset;
    std::size_t count;
  };
  struct {
    const char* name;
    HttpResponse::RequestInfo request;
    // Without it the length is unknown when the file arrives, so a small file waits in the buffer
    // for Finish and a large one is chunked.
    bool declared;              // the handler sets Content-Length to the whole body's length
    std::string written_first;  // body bytes the handler writes before the file
    std::size_t file_size;
    std::vector<Piece> pieces;
    std::vector<bool> want_calls;  // per call to the sink: whether it sent from the file;
                                   // empty when the blocks that Write gets decide them
  } cases[] = {
      {"a small file leaves with its head", kGet11, true, "", 100, {{0, 100}}, {false}},
      {"the largest small file", kGet11, true, "", kSmall, {{0, kSmall}}, {false}},
      {"one byte more goes from the file",
       kGet11,
       true,
       "",
       kSmall + 1,
       {{0, kSmall + 1}},
       {false, true}},
      {"a large file goes from the file", kGet11, true, "", kLarge, {{0, kLarge}}, {false, true}},
      {"a range from the middle", kGet11, true, "", 100, {{10, 20}}, {false}},
      {"a large range from the middle",
       kGet11,
       true,
       "",
       kLarge,
       {{1000, kSmall * 2}},
       {false, true}},
      {"a small piece, then the rest from the file",
       kGet11,
       true,
       "",
       2 * kSmall,
       {{0, kSmall}, {kSmall, kSmall}},
       {false, true}},
      {"bytes written before a small file go first",
       kGet11,
       true,
       "prefix ",
       100,
       {{0, 100}},
       {false}},
      {"bytes written before a large file go first",
       kGet11,
       true,
       "prefix ",
       kLarge,
       {{0, kLarge}},
       {}},
      {"HEAD of a small file", kHead11, true, "", 100, {{0, 100}}, {false}},
      {"HEAD of a large file", kHead11, true, "", kLarge, {{0, kLarge}}, {false}},
      {"without a length a small file is buffered", kGet11, false, "", 100, {{0, 100}}, {false}},
      {"without a length a large file is chunked", kGet11, false, "", kLarge, {{0, kLarge}}, {}},
  };
  for (const auto& c : cases) {
    std::string content = FileContent(c.file_size);
    base::UniqueFd file = MemoryFile(content);
    std::string body = c.written_first;
    // Builds the body the client should get: first the bytes written, then the pieces in order.
    // For the small file with "prefix " in front, this is 7 + 100 = 107 bytes, which is also the
    // length declared.
    for (const Piece& piece : c.pieces) body += content.substr(piece.offset, piece.count);

    MemorySink sink;
    HttpResponse response(sink, c.request);
    if (c.declared) response.Headers().Set("Content-Length", std::to_string(body.size()));
    std::error_code write_error;
    // In the cases without a prefix this writes an empty string. Such a write must not send the
    // head, or a small file would need a second call.
    response.Write(c.written_first, write_error);
    for (const Piece& piece : c.pieces) {
      std::error_code error;
      std::size_t sent =
          response.SendFile(file.Get(), static_cast<off_t>(piece.offset), piece.count, error);
      EXPECT_FALSE(error) << c.name << ": SendFile(" << piece.offset << ", " << piece.count
                          << ") error " << error.message();
      // The full count is expected for HEAD too, although no byte of the body leaves, so a handler
      // need not treat the two methods differently.
      EXPECT_EQ(sent, piece.count)
          << c.name << ": SendFile(" << piece.offset << ", " << piece.count << ")";
    }
    response.Finish();

    // The bytes are those the same body gives through Write; the calls show how they left.
    Exchange written =
        Respond(c.request,
                c.declared ? Headers{{"Content-Length", std::to_string(body.size())}} : Headers{},
                0, {body});
    // Both sides are decoded, because SendFile and Write may cut the same body into different
    // chunks. Bodies that are not chunked pass through Unchunked unaltered and are compared byte
    // for byte.
    EXPECT_EQ(Unchunked(WithoutDate(sink.Bytes())), Unchunked(written.bytes))
        << c.name << ": bytes differ from Write";
    EXPECT_TRUE(response.KeepAlive()) << c.name << ": KeepAlive()";
    if (c.want_calls.empty()) continue;
    std::vector<bool> calls = CallsFromFile(sink);
    EXPECT_EQ(calls, c.want_calls)
        << c.name << ": calls (from file) = " << testing::PrintToString(calls);
  }
}

// SendFileSniff is one way of sending a file whose type no handler set.
struct SendFileSniff {
  const char* name;
  HttpResponse::RequestInfo request;
  bool declared;  // the handler sets Content-Length
  // Must be at least 8, the length of the PNG signature, as the rest of the file is computed by
  // subtraction.
  std::size_t size;
};

// ExpectSendFileSniffsTheFile sends a PNG image each way with SendFile and expects it labelled
// as one.
void ExpectSendFileSniffsTheFile(const std::vector<SendFileSniff>& cases) {
  for (const SendFileSniff& c : cases) {
    // The zero bytes behind the signature would make the content binary, so the result is
    // image/png only if the start of the file was really examined.
    std::string image = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(c.size - 8, '\0');
    base::UniqueFd file = MemoryFile(image);
    MemorySink sink;
    HttpResponse response(sink, c.request);
    if (c.declared) response.Headers().Set("Content-Length", std::to_string(c.size));
    std::error_code error;
    // The handler never calls Write, so the file is the sole source of the bytes to sniff.
    response.SendFile(file.Get(), 0, c.size, error);
    response.Finish();
    std::vector<std::string> types = FieldValues(sink.Bytes(), "Content-Type");
    EXPECT_EQ(types, std::vector<std::string>{"image/png"})
        << c.name << ": Content-Type = " << testing::PrintToString(types) << "; want image/png";
  }
}

// In these cases the file's first bytes come into memory on their way out: copied beside the head,
// held in the buffer or sent in chunks.
TEST(HttpResponse, SendFileSniffsTheFile) {
  ExpectSendFileSniffsTheFile({
      {"a small file with its length", kGet11, true, 100},
      {"a small file without a length", kGet11, false, 100},
      {"a large file without a length", kGet11, false, 64 * 1024},
  });
}

// Here the body goes straight from the file or, for HEAD, is not sent at all. The start of the
// file has to be read for the type alone, before the head leaves.
TEST(HttpResponse, SendFileSniffsTheFileOnEveryPath) {
  ExpectSendFileSniffsTheFile({
      {"a large file with its length", kGet11, true, 64 * 1024},
      {"HEAD of a small file with its length", kHead11, true, 100},
      {"HEAD of a large file with its length", kHead11, true, 64 * 1024},
  });
}

// After a failure the response must give up the connection and leave the sink alone, whether the
// handler learns of it or not. Writing kLong takes two calls to the sink, which is why the cases
// allow 0, 1 or 2 calls to hit the head, the data after it and the last chunk.
TEST(HttpResponse, FailingSinkEndsTheConnection) {
  struct {
    const char* name;
    std::size_t fail_after;  // calls the sink takes before it fails
    std::function<std::error_code(HttpResponse&, int file)> handler;
    // False where the failure comes up only in Finish, after the handler has returned: for a short
    // body still in the buffer, and for the last chunk. KeepAlive() is then the only sign of it.
    bool want_error;         // the handler saw a failure
    std::size_t want_calls;  // calls the sink took
  } cases[] = {
      {"the head of a buffered body", 0,
       [](HttpResponse& r, int) {
         std::error_code error;
         r.Write(kPage, error);
         return error;
       },
       false, 0},
      {"the head of a streamed body", 0,
       [](HttpResponse& r, int) {
         std::error_code error;
         r.Write(kLong, error);
         return error;
       },
       true, 0},
      {"a chunk after the head", 1,
       [](HttpResponse& r, int) {
         std::error_code error;
         r.Write(kLong, error);
         if (error) return error;
         r.Write("more", error);
         return error;
       },
       true, 1},
      {"writes after a failure fail at once", 0,
       [](HttpResponse& r, int) {
         std::error_code error;
         r.Write(kLong, error);
         // Cleared so that the error returned can only come from the second write. Should that
         // write claim to have taken a byte, the handler returns no error and the case fails.
         error.clear();
         if (r.Write("x", error) != 0) return std::error_code();
         return error;
       },
       true, 0},
      {"the last chunk", 2,
       [](HttpResponse& r, int) {
         std::error_code error;
         r.Write(kLong, error);
         return error;
       },
       false, 2},
      {"a small file with its head", 0,
       [](HttpResponse& r, int file) {
         std::error_code error;
         // With the length declared, the small file and the head leave inside SendFile itself, so
         // the failure is reported there and not held over until Finish.
         r.Headers().Set("Content-Length", "100");
         r.SendFile(file, 0, 100, error);
         return error;
       },
       true, 0},
      {"a file after the head failed", 0,
       [](HttpResponse& r, int file) {
         std::error_code error;
         r.Headers().Set("Content-Length", "65536");
         r.Write(kLong, error);
         error.clear();
         // The offset and count carry on where Write stopped: 3000 + 62536 = 65536, the declared
         // length. The call is valid in itself, so its error can only stem from the connection
         // that broke earlier.
         r.SendFile(file, 3000, 62536, error);
         return error;
       },
       true, 0},
      {"a large file after its head, the handler writing on", 1,
       [](HttpResponse& r, int file) {
         std::error_code error;
         r.Headers().Set("Content-Length", "65536");
         r.SendFile(file, 0, 65536, error);
         std::error_code ignored;
         // Uses an error of its own so as not to cover the one from SendFile. This write must not
         // get as far as the sink, which may refuse one call at most.
         r.Write("more", ignored);
         return error;
       },
       true, 1},
  };
  // One file serves all cases. That works because SendFile is given an offset each time and does
  // not depend on what an earlier case has read.
  base::UniqueFd file = MemoryFile(FileContent(65536));
  for (const auto& c : cases) {
    MemorySink sink;
    sink.fail_after = c.fail_after;
    HttpResponse response(sink, kGet11);
    std::error_code error = c.handler(response, file.Get());
    response.Finish();
    EXPECT_EQ(static_cast<bool>(error), c.want_error) << c.name << ": error " << error.message();
    EXPECT_FALSE(response.KeepAlive()) << c.name << ": KeepAlive()";
    // Calls holds the accepted calls only; those turned away are counted in refused. The two
    // checks together show where the failure fell and that nothing was tried after it.
    EXPECT_EQ(sink.calls.size(), c.want_calls) << c.name << ": calls the sink took";
    // A broken connection is not written to again.
    EXPECT_LE(sink.refused, 1u) << c.name << ": calls the sink refused";
  }
}

// What happens to a file that ends early depends on whether the head has left. A small file is
// read first, so 50 bytes instead of 100 give an error with nothing sent. For a large one the head
// has already promised 65536 bytes when only 32768 turn up; SendFile then reports no error.
TEST(HttpResponse, FileShorterThanItsLength) {
  struct {
    const char* name;
    std::size_t count;  // asked for; the file holds half
    bool want_error;
    std::vector<bool> want_calls;  // per call to the sink: whether it sent from the file
  } cases[] = {
      {"small: nothing is sent, not even the head", 100, true, {}},
      {"large: the head and what there is", 64 * 1024, false, {false, true}},
  };
  for (const auto& c : cases) {
    base::UniqueFd file = MemoryFile(FileContent(c.count / 2));
    MemorySink sink;
    HttpResponse response(sink, kGet11);
    response.Headers().Set("Content-Length", std::to_string(c.count));
    std::error_code error;
    response.SendFile(file.Get(), 0, c.count, error);
    response.Finish();
    EXPECT_EQ(static_cast<bool>(error), c.want_error) << c.name << ": error " << error.message();
    // Required in both cases. After the large file the client still waits for 32768 bytes, and on
    // a connection kept open it would take the next answer for the rest of this one.
    EXPECT_FALSE(response.KeepAlive()) << c.name << ": KeepAlive()";
    std::vector<bool> calls = CallsFromFile(sink);
    EXPECT_EQ(calls, c.want_calls)
        << c.name << ": calls (from file) = " << testing::PrintToString(calls);
  }
}

}  // namespace
}  // namespace web
