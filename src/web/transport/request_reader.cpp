#include "web/transport/request_reader.h"

#include <boost/asio/error.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http/error.hpp>
#include <new>
#include <stdexcept>
#include <string_view>

#include "web/transport/deadline.h"

namespace web {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;

namespace {

// The most a request head may take, its request line and fields together.
constexpr std::size_t kHeaderLimit = 1 << 20;
// The most one read takes from the socket.
constexpr std::size_t kReadSize = 65536;
// The most a chunked body's framing may hold the parser up with: one chunk-size line with its
// extensions, or the trailer section. The parser needs either whole before it moves on, so
// without a bound a client that never ends one would grow the read buffer for as long as it
// sends. Real clients send a few bytes of each.
constexpr std::size_t kFramingLimit = 64 << 10;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

RequestReader::RequestReader(asio::ip::tcp::socket& socket, Fiber& fiber, ConnectionTimer& timer,
                             const ServerOptions& options, boost::beast::flat_buffer& buffer)
    : socket_(socket),
      fiber_(fiber),
      timer_(timer),
      options_(options),
      buffer_(buffer),
      share_(HeadBudget::Process()) {}

error_code RequestReader::ReadHead(RequestParser& parser) {
  error_code error = ParseHead(parser);
  share_.Release();
  Trim();
  return error;
}

error_code RequestReader::ParseHead(RequestParser& parser) {
  if (buffer_.size() == 0) return asio::error::would_block;
  parser.header_limit(kHeaderLimit);
  parser.body_limit(boost::none);
  bool empty_line_skipped = false;
  auto head_deadline = ConnectionTimer::Clock::time_point::min();
  for (;;) {
    if (buffer_.size() > 0) {
      std::string_view data(static_cast<const char*>(buffer_.data().data()), buffer_.size());
      bool before_request_line = !parser.got_some() && !empty_line_skipped;
      // One empty line before the request line is ignored (RFC 9112 section 2.2).
      if (before_request_line && data.starts_with("\r\n")) {
        buffer_.consume(2);
        empty_line_skipped = true;
        continue;
      }
      if (!(before_request_line && data == "\r")) {
        error_code error;
        buffer_.consume(Put(parser, error));
        if (error == http::error::bad_version) {
          error = RefusedVersion();
          if (!error) continue;
        }
        if (error != http::error::need_more) {
          if (error || parser.is_header_done()) return error;
          continue;
        }
      }
    }
    // The head's first wait comes right after its first bytes: its time counts from here.
    if (head_deadline == ConnectionTimer::Clock::time_point::min()) {
      head_deadline = DeadlineAfter(options_.read_timeout);
    }
    error_code error = Fill(head_deadline, true);
    if (error == asio::error::eof) {
      if (!parser.got_some()) return http::error::end_of_stream;
      parser.put_eof(error);
      return error;
    }
    if (error) return error;
  }
}

bool RequestReader::ReadBody(RequestParser& parser) {
  auto& body = parser.get().body();
  std::size_t room = body.size;
  for (;;) {
    if (buffer_.size() > 0) {
      error_code error;
      std::size_t used = Put(parser, error);
      buffer_.consume(used);
      if (error == http::error::need_buffer) return true;
      if (error && error != http::error::need_more) return false;
      if (parser.is_done() || body.size < room) return true;
      if (!error && used > 0) continue;
      if (buffer_.size() >= kFramingLimit) return false;
    }
    error_code error = Fill(DeadlineAfter(options_.read_timeout), false);
    if (error == asio::error::eof) {
      parser.put_eof(error);  // clears error when the body may end here
      return !error;
    }
    if (error) return false;
  }
}

void RequestReader::Trim() {
  if (buffer_.capacity() > HeadBudget::kAllowance) buffer_.shrink_to_fit();
}

boost::beast::flat_buffer::mutable_buffers_type RequestReader::FirstBytesRoom(
    boost::beast::flat_buffer& buffer) {
  return buffer.prepare(boost::beast::read_size(buffer, kReadSize));
}

std::size_t RequestReader::Put(RequestParser& parser, error_code& error) {
  try {
    return parser.put(buffer_.data(), error);
  } catch (const std::length_error&) {
    // The parser holds a field name or value of at most 64 KiB; a longer one is a head too
    // large for it.
    error = http::error::header_limit;
  } catch (const std::bad_alloc&) {
    error = asio::error::no_memory;
  }
  return 0;
}

error_code RequestReader::Fill(ConnectionTimer::Clock::time_point deadline, bool head) {
  std::size_t room = boost::beast::read_size(buffer_, kReadSize);
  if (room == 0) return http::error::buffer_overflow;
  std::size_t need = buffer_.size() + room;
  if (need > buffer_.capacity()) {
    std::size_t capacity = std::max(need, 2 * buffer_.capacity());
    if (head && !share_.Hold(capacity)) return http::error::header_limit;
    try {
      buffer_.reserve(capacity);
    } catch (const std::bad_alloc&) {
      return asio::error::no_memory;
    }
  }
  error_code error;
  timer_.Begin(deadline);
  std::size_t got = socket_.async_read_some(buffer_.prepare(room), fiber_.yield[error]);
  fiber_.Resumed();
  timer_.End(error);
  buffer_.commit(got);
  return error;
}

error_code RequestReader::RefusedVersion() {
  // request-line = method SP request-target SP HTTP-version (RFC 9112 section 3); the parser
  // refuses the line as soon as it has read the version.
  char* data = static_cast<char*>(buffer_.data().data());
  std::string_view line(data, buffer_.size());
  line = line.substr(0, line.find("\r\n"));
  std::size_t first = line.find(' ');
  std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos) return http::error::bad_version;
  std::string_view version = line.substr(second + 1, 8);
  if (version.size() < 8 || !version.starts_with("HTTP/") || !IsDigit(version[5]) ||
      version[6] != '.' || !IsDigit(version[7])) {
    return http::error::bad_version;
  }
  if (version[5] != '1')
    return boost::system::errc::make_error_code(boost::system::errc::protocol_not_supported);
  if (version[7] <= '1') return http::error::bad_version;
  data[second + 1 + 7] = '1';
  return {};
}

}  // namespace web
