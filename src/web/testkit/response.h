#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "web/http/header_map.h"

namespace web::testkit {

// Response is one answer as a test client read it off the wire.
struct Response {
  int status = 0;
  std::string reason;
  HeaderMap headers;
  std::string body;
  bool chunked = false;
  std::string target;  // the request target it answers: after redirects, the last one's

  // Json parses the body; it throws std::runtime_error, quoting the body, when it is no JSON.
  nlohmann::json Json() const;
};

}  // namespace web::testkit
