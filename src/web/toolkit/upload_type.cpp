#include "web/toolkit/upload_type.h"

#include <fstream>
#include <string>

#include "web/http/content_sniffer.h"

namespace web {

std::string_view DetectUploadType(const UploadedFile& file) {
  std::ifstream in(file.path, std::ios::binary);
  if (!in) return "application/octet-stream";
  std::string head(kSniffLength, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return DetectContentType(head);
}

}  // namespace web
