#pragma once

#include <nlohmann/json.hpp>

#include "web/pipeline/response_tracker.h"

namespace web {

// WriteJson answers with the status and the value as an application/json UTF-8 body. Text in
// the value that is not UTF-8 is written with U+FFFD in place of each bad byte, since JSON text
// must be UTF-8 (RFC 8259 section 8.1).
void WriteJson(ResponseTracker& resp, const nlohmann::json& value, int status = 200);

}  // namespace web
