#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "web/http/header_map.h"

namespace web {

// BodySource delivers the bytes of a request body on demand; the HTTP layer provides one.
class BodySource {
 public:
  virtual ~BodySource() = default;
  // ReadBody appends at most limit bytes of the body to out; it returns false when the body
  // was longer than the limit or could not be read (broken off, malformed, or stalled).
  virtual bool ReadBody(std::string& out, std::size_t limit) = 0;
  // ReadBodyBlocks passes at most limit bytes of the body to consume, block by block as they
  // arrive, and stops early when consume returns false; it returns false as ReadBody does, or
  // when consume refused a block. This one reads the whole body first; a source that can
  // stream overrides it.
  virtual bool ReadBodyBlocks(const std::function<bool(std::string_view)>& consume,
                              std::size_t limit);
};

// Request is one HTTP request as handlers see it.
class Request {
 public:
  std::string method;     // as received, e.g. "GET"
  std::string target;     // the request target as received, e.g. "/a%20b?x=1"
  std::string path;       // the percent-decoded path, without the query
  std::string raw_query;  // the text after the first "?", without it
  int version = 11;       // 10 for HTTP/1.0, 11 for HTTP/1.1
  HeaderMap headers;
  std::string remote_addr;  // peer "host:port", an IPv6 host in square brackets

  // Body reads the whole body (at most limit bytes) on the first call and returns it; a body
  // that is longer than the limit, breaks off or stalls past the server's read limit gives what
  // was read and BodyComplete() false.
  const std::string& Body(std::size_t limit = kDefaultBodyLimit);
  bool BodyComplete() const { return body_complete_; }
  // StreamBody passes the body to consume in blocks instead of holding it (see
  // BodySource::ReadBodyBlocks); after it Body() is empty. It returns BodyComplete().
  bool StreamBody(const std::function<bool(std::string_view)>& consume,
                  std::size_t limit = kDefaultBodyLimit);

  void SetBodySource(BodySource* source) { body_source_ = source; }

  static constexpr std::size_t kDefaultBodyLimit = 10 << 20;

 private:
  BodySource* body_source_ = nullptr;
  bool body_read_ = false;
  bool body_complete_ = true;
  std::string body_;
};

}  // namespace web
