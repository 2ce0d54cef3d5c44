#include "web/toolkit/request_body.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

namespace web {
namespace {

constexpr int kBadRequest = 400;
constexpr int kContentTooLarge = 413;

base::Error TooLarge(std::size_t limit) {
  return {fmt::format("The request body is longer than {} bytes.", limit), kContentTooLarge};
}

// AnnouncedLength is the body length the Content-Length field gives, or nullopt without one.
// The HTTP layer has already refused a request whose field is malformed.
std::optional<std::uint64_t> AnnouncedLength(const Request& req) {
  const std::string* field = req.headers.Find("Content-Length");
  if (field == nullptr) return std::nullopt;
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(field->data(), field->data() + field->size(), length);
  if (error != std::errc() || end != field->data() + field->size()) return std::nullopt;
  return length;
}

}  // namespace

base::Result<std::string_view> ReadWholeBody(Request& req, std::size_t limit) {
  if (const auto length = AnnouncedLength(req); length && *length > limit) return TooLarge(limit);
  // One byte more than the limit tells a body that is too long from one that is exactly as
  // long; the extra byte is never handed out.
  const std::size_t read_limit =
      limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
  const std::string& body = req.Body(read_limit);
  if (body.size() > limit) return TooLarge(limit);
  if (!req.BodyComplete())
    return base::Error{"The request body broke off before its end.", kBadRequest};
  return std::string_view(body);
}

}  // namespace web
