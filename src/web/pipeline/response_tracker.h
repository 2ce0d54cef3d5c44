#pragma once

#include <boost/container/small_vector.hpp>
#include <cstdint>
#include <functional>
#include <string_view>
#include <system_error>

#include "web/http/response_writer.h"

namespace web {

// WriteResult is what a body write reports: the bytes accepted and the error, if any.
struct WriteResult {
  std::size_t written = 0;
  std::error_code error;
};

// ResponseTracker is the response every handler writes to: it wraps the request's raw response,
// records the status and the body size, and runs the before-write callbacks just before the
// status goes out.
class ResponseTracker final {
 public:
  using BeforeWrite = std::function<void(ResponseTracker&)>;

  explicit ResponseTracker(ResponseWriter& writer) : writer_(writer) {}
  ResponseTracker(const ResponseTracker&) = delete;
  ResponseTracker& operator=(const ResponseTracker&) = delete;

  // Headers returns the header map the HTTP layer sends with the status.
  HeaderMap& Headers() { return writer_.Headers(); }
  // WriteStatus runs the before-write callbacks (newest first), passes the status to the HTTP
  // response and records it.
  void WriteStatus(int status);
  // WriteBody writes status 200 first when no status is recorded, then the bytes.
  WriteResult WriteBody(std::string_view bytes);
  // SendFile is WriteBody for count bytes of an open file, starting at offset.
  WriteResult SendFile(int fd, off_t offset, std::size_t count);

  // RecordedStatus is the last status written, 0 before any.
  int RecordedStatus() const { return status_; }
  // BytesWritten counts the body bytes written so far.
  std::int64_t BytesWritten() const { return size_; }
  // IsWritten reports whether a status has been written.
  bool IsWritten() const { return status_ != 0; }
  // OnBeforeWrite appends a callback that WriteStatus runs.
  void OnBeforeWrite(BeforeWrite callback) { callbacks_.push_back(std::move(callback)); }

  // Writer is the raw response underneath; writing to it bypasses the tracker's records.
  ResponseWriter& Writer() { return writer_; }

 private:
  ResponseWriter& writer_;
  int status_ = 0;
  std::int64_t size_ = 0;
  boost::container::small_vector<BeforeWrite, 2> callbacks_;
};

}  // namespace web
