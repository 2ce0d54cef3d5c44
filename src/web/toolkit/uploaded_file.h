#pragma once

#include <cstddef>
#include <string>

namespace web {

// UploadedFile is one file of a multipart/form-data body, stored under a generated name in the
// upload directory. The client's file name is kept as a value only: it may hold anything
// ("../../etc/passwd", quotes, any bytes) and is never used as a path. The file belongs to the
// site once the form is read: it moves or removes it.
struct UploadedFile {
  std::string field;         // the form field's name
  std::string client_name;   // the file name the client gave, as it gave it
  std::string content_type;  // the part's Content-Type, "application/octet-stream" when absent
  std::string path;          // where the bytes are: the upload directory and a generated name
  std::size_t size = 0;      // bytes stored
};

}  // namespace web
