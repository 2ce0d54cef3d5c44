#include "web/http/request.h"

namespace web {

const std::string& Request::Body(std::size_t limit) {
  if (!body_read_) {
    body_read_ = true;
    if (body_source_ != nullptr) body_complete_ = body_source_->ReadBody(body_, limit);
  }
  return body_;
}

}  // namespace web
