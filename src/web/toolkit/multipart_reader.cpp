#include "web/toolkit/multipart_reader.h"

#include <charconv>
#include <string_view>

#include "web/toolkit/multipart_boundary.h"
#include "web/toolkit/multipart_parser.h"

namespace web {

base::Result<MultipartForm> ReadMultipartForm(Request& request, const std::string& upload_directory,
                                              const MultipartOptions& options) {
  base::Result<std::string> boundary = MultipartBoundary(request.headers.Get("Content-Type"));
  if (!boundary) return std::move(boundary).Err();
  // A declared length beyond the limit is refused before a byte is read.
  const std::string_view length = request.headers.Get("Content-Length");
  std::size_t declared = 0;
  if (std::from_chars(length.data(), length.data() + length.size(), declared).ec == std::errc() &&
      declared > options.max_request_size) {
    return base::Error{
        "the multipart body is larger than " + std::to_string(options.max_request_size) + " bytes",
        413};
  }
  MultipartParser parser(*boundary, upload_directory, options);
  // One byte past the limit reaches the parser, which tells a body that is too large by it.
  const bool complete =
      request.StreamBody([&parser](std::string_view block) { return parser.Feed(block); },
                         options.max_request_size + 1);
  if (parser.Failure().code != 0) return parser.Failure();
  if (!complete) return base::Error{"the multipart body broke off", 400};
  if (!parser.Finish()) return parser.Failure();
  return parser.TakeForm();
}

}  // namespace web
