/*
 * Hands out a request body that can be read only once: Body and StreamBody share one flag, and
 * whichever runs first uses up the source.
 */
#include "web/http/request.h"

namespace web {

bool BodySource::ReadBodyBlocks(const std::function<bool(std::string_view)>& consume,
                                std::size_t limit) {
  std::string body;
  const bool complete = ReadBody(body, limit);
  // consume runs first, so it gets the bytes even of an incomplete body.
  return consume(body) && complete;
}

const std::string& Request::Body(std::size_t limit) {
  if (!body_read_) {
    // Set before reading, so a failed read is not retried.
    body_read_ = true;
    if (body_source_ != nullptr) body_complete_ = body_source_->ReadBody(body_, limit);
  }
  return body_;
}

bool Request::StreamBody(const std::function<bool(std::string_view)>& consume,
                         std::size_t limit) {
  if (!body_read_) {
    body_read_ = true;
    if (body_source_ != nullptr) body_complete_ = body_source_->ReadBodyBlocks(consume, limit);
  }
  return body_complete_;
}

}  // namespace web
