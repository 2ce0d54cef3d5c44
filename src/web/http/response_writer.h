#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>
#include <system_error>

#include "web/http/header_map.h"

namespace web {

// ResponseWriter is the raw HTTP response of one request, as the HTTP layer offers it: the
// first status written is the one sent, header changes after it are not sent, and a body
// written before any status sends 200 first.
class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;

  // Headers returns the header map that is sent when the status goes out.
  virtual HeaderMap& Headers() = 0;
  // WriteHeader sends the status with the headers; later calls are reported and ignored.
  virtual void WriteHeader(int status) = 0;
  // Write sends body bytes and returns how many were accepted.
  virtual std::size_t Write(std::string_view data, std::error_code& error) = 0;
  // SendFile sends count bytes of the open file fd from offset as body bytes. The default
  // reads the file in blocks and passes them to Write.
  virtual std::size_t SendFile(int fd, off_t offset, std::size_t count, std::error_code& error);
};

}  // namespace web
