#pragma once

#include <optional>
#include <string>
#include <vector>

namespace web::testkit {

// MultipartPart is one part of a multipart/form-data body: a field, or a file when it has a file
// name (which may be empty: a file field with no file chosen, as browsers send it).
struct MultipartPart {
  std::string name;
  std::string content;
  std::optional<std::string> file_name;
  std::string content_type;  // of a file's part; "" sends none
};

// Field is a text field's part.
MultipartPart Field(std::string name, std::string value);
// File is a file's part.
MultipartPart File(std::string name, std::string file_name, std::string content,
                   std::string content_type = "application/octet-stream");

// MultipartBody is an encoded multipart/form-data body and the Content-Type that names its
// boundary.
struct MultipartBody {
  std::string content_type;
  std::string body;
};

// EncodeMultipart writes the parts (RFC 7578) between a random boundary found in none of them.
MultipartBody EncodeMultipart(const std::vector<MultipartPart>& parts);

}  // namespace web::testkit
