#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "web/http/request.h"

namespace toolkit_testing {

// StringBody is a request body held in memory that reads as the HTTP layer's does: at most the
// limit, false when more was left or when the body breaks off (as a client that stops sending).
class StringBody final : public web::BodySource {
 public:
  StringBody(std::string bytes, bool breaks_off = false)
      : bytes_(std::move(bytes)), breaks_off_(breaks_off) {}

  bool ReadBody(std::string& out, std::size_t limit) override {
    ++reads;
    out.append(bytes_, 0, std::min(limit, bytes_.size()));
    return bytes_.size() <= limit && !breaks_off_;
  }

  int reads = 0;  // how many times the body was read

 private:
  std::string bytes_;
  bool breaks_off_;
};

}  // namespace toolkit_testing
