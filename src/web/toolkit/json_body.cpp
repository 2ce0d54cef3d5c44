#include "web/toolkit/json_body.h"

#include <fmt/format.h>

#include <string_view>

#include "base/ascii.h"
#include "web/http/media_type.h"
#include "web/toolkit/request_body.h"

namespace web {
namespace {

constexpr int kBadRequest = 400;
constexpr int kUnsupportedMediaType = 415;

// IsJsonMediaType reports whether the Content-Type names JSON: application/json, or an
// application type with the +json suffix (RFC 6839), parameters aside.
bool IsJsonMediaType(std::string_view content_type) {
  const std::string media_type = base::ToLower(MediaType(content_type));
  return media_type == "application/json" ||
         (media_type.starts_with("application/") && media_type.ends_with("+json"));
}

}  // namespace

base::Result<nlohmann::json> ReadJson(Request& req, const ToolkitOptions& options) {
  // A form of another site can post any text as text/plain; only a script may send JSON's type.
  if (!IsJsonMediaType(req.headers.Get("Content-Type"))) {
    return base::Error{"The request body is not sent as application/json.", kUnsupportedMediaType};
  }
  base::Result<std::string_view> body = ReadWholeBody(req, options.body_limit);
  if (!body) return std::move(body).Err();
  if (body->empty())
    return base::Error{"The request body is empty; JSON was expected.", kBadRequest};
  // Values nested too deeply are dropped as they are parsed, so that none is ever built.
  bool too_deep = false;
  const auto limit_depth = [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
    if (depth >= options.json_depth_limit) too_deep = true;
    return !too_deep;
  };
  try {
    nlohmann::json value = nlohmann::json::parse(*body, limit_depth);
    if (too_deep) {
      return base::Error{
          fmt::format("The JSON body nests deeper than {} levels.", options.json_depth_limit),
          kBadRequest};
    }
    return value;
  } catch (const nlohmann::json::parse_error& error) {
    // The library's own text quotes the bytes it read, which may be anything a client sent.
    return base::Error{fmt::format("The request body is not JSON (at byte {}).", error.byte),
                       kBadRequest};
  } catch (const nlohmann::json::out_of_range&) {
    // The one range the parser enforces: a number beyond a double's, such as 1e400.
    return base::Error{"The request body holds a number too large to read.", kBadRequest};
  }
}

}  // namespace web
