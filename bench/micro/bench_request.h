#pragma once

#include <string>
#include <utility>

#include "web/http/request.h"

namespace bench {

// MakeGet builds a GET request for a plain path (no query, nothing to decode) from a client.
inline web::Request MakeGet(std::string path) {
  web::Request request;
  request.method = "GET";
  request.target = path;
  request.path = std::move(path);
  request.remote_addr = "127.0.0.1:40000";
  return request;
}

}  // namespace bench
