/*
 * Serialises the value compactly with a closing newline before touching the response, then sets
 * the type, status and body.
 */
#include "web/toolkit/json_response.h"

namespace web {

void WriteJson(ResponseTracker& resp, const nlohmann::json& value, int status) {
  const std::string body =
      value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  resp.Headers().Set("Content-Type", "application/json; charset=utf-8");
  resp.WriteStatus(status);
  resp.WriteBody(body);
}

}  // namespace web
