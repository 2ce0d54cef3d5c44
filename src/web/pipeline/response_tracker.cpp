/*
 * Sends the status before the first body byte and counts the bytes the raw response accepts.
 */
#include "web/pipeline/response_tracker.h"

namespace web {

void ResponseTracker::WriteStatus(int status) {
  // Index-based so that a callback may register another one without invalidating the walk.
  for (std::size_t i = callbacks_.size(); i-- > 0;) callbacks_[i](*this);
  writer_.WriteHeader(status);
  // Recorded last, so the callbacks still see IsWritten as false and can change headers before
  // they are sent.
  status_ = status;
}

WriteResult ResponseTracker::WriteBody(std::string_view bytes) {
  if (status_ == 0) WriteStatus(200);
  WriteResult result;
  result.written = writer_.Write(bytes, result.error);
  // A short write adds only the part that was accepted.
  size_ += static_cast<std::int64_t>(result.written);
  return result;
}

WriteResult ResponseTracker::SendFile(int fd, off_t offset, std::size_t count) {
  if (status_ == 0) WriteStatus(200);
  WriteResult result;
  result.written = writer_.SendFile(fd, offset, count, result.error);
  size_ += static_cast<std::int64_t>(result.written);
  return result;
}

}  // namespace web
