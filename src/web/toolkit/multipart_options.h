#pragma once

#include <cstddef>

namespace web {

// MultipartOptions are the limits a multipart/form-data body is read under. A body beyond any
// of them is refused with 413 and leaves no file behind.
struct MultipartOptions {
  std::size_t max_file_size = 10 << 20;     // bytes of one uploaded file
  std::size_t max_field_size = 1 << 20;     // bytes of one field held in memory
  std::size_t max_request_size = 32 << 20;  // bytes of the whole body, delimiters included
  std::size_t max_parts = 1000;             // fields and files together
  std::size_t max_header_size = 8 << 10;    // bytes of one part's header block
};

}  // namespace web
