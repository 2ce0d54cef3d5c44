#pragma once

#include <cstddef>
#include <string_view>
#include <system_error>

#include "web/http/response_writer.h"

namespace bench {

// DiscardingWriter is a response that keeps the status and counts the body bytes, so that a
// benchmark measures the pipeline and not a socket or a copy of the body.
class DiscardingWriter final : public web::ResponseWriter {
 public:
  web::HeaderMap& Headers() override { return headers_; }
  void WriteHeader(int status) override {
    if (status_ == 0) status_ = status;
  }
  std::size_t Write(std::string_view data, std::error_code&) override {
    if (status_ == 0) status_ = 200;
    body_bytes_ += data.size();
    return data.size();
  }

  int Status() const { return status_; }
  std::size_t BodyBytes() const { return body_bytes_; }

 private:
  web::HeaderMap headers_;
  int status_ = 0;
  std::size_t body_bytes_ = 0;
};

}  // namespace bench
