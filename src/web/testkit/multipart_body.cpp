#include "web/testkit/multipart_body.h"

#include <random>

namespace web::testkit {
namespace {

std::string RandomBoundary() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return "----trellis-test-" + std::to_string(random());
}

bool Contains(const std::vector<MultipartPart>& parts, const std::string& text) {
  for (const MultipartPart& part : parts) {
    if (part.content.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

MultipartPart Field(std::string name, std::string value) {
  return {std::move(name), std::move(value), std::nullopt, ""};
}

MultipartPart File(std::string name, std::string file_name, std::string content,
                   std::string content_type) {
  return {std::move(name), std::move(content), std::move(file_name), std::move(content_type)};
}

MultipartBody EncodeMultipart(const std::vector<MultipartPart>& parts) {
  std::string boundary = RandomBoundary();
  while (Contains(parts, boundary)) boundary = RandomBoundary();
  MultipartBody encoded{"multipart/form-data; boundary=" + boundary, ""};
  std::string& body = encoded.body;
  for (const MultipartPart& part : parts) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
    if (part.file_name) body += "; filename=\"" + *part.file_name + "\"";
    body += "\r\n";
    if (part.file_name && !part.content_type.empty()) {
      body += "Content-Type: " + part.content_type + "\r\n";
    }
    body += "\r\n" + part.content + "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  return encoded;
}

}  // namespace web::testkit
