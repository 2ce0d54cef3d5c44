// The content sniffer on arbitrary bytes: the answer is always one of the media types the
// sniffing rules know, and bytes beyond the first kSniffLength never change it.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "web/http/content_sniffer.h"

namespace {

constexpr std::array<std::string_view, 20> kKnownTypes = {
    "text/html; charset=utf-8",
    "text/xml; charset=utf-8",
    "application/pdf",
    "application/postscript",
    "text/plain; charset=utf-16be",
    "text/plain; charset=utf-16le",
    "text/plain; charset=utf-8",
    "image/gif",
    "image/png",
    "image/jpeg",
    "image/bmp",
    "image/webp",
    "image/vnd.microsoft.icon",
    "application/ogg",
    "audio/wave",
    "video/webm",
    "application/x-rar-compressed",
    "application/zip",
    "application/x-gzip",
    "application/octet-stream",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string_view type = web::DetectContentType(bytes);
  fuzz::Check(std::find(kKnownTypes.begin(), kKnownTypes.end(), type) != kKnownTypes.end(),
              "an unknown media type");
  fuzz::Check(type == web::DetectContentType(bytes.substr(0, web::kSniffLength)),
              "bytes beyond the sniffed length changed the answer");
  return 0;
}
