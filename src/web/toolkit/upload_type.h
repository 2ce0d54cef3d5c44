#pragma once

#include <string_view>

#include "web/toolkit/uploaded_file.h"

namespace web {

// DetectUploadType returns the media type of an uploaded file by its first bytes (the sniffing
// rules of content_sniffer.h), whatever name and Content-Type the client gave it: a site keeps
// a picture only when this starts with "image/". SVG, which can carry scripts, is text to it. A
// file that cannot be read is "application/octet-stream".
std::string_view DetectUploadType(const UploadedFile& file);

}  // namespace web
