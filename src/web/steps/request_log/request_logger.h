#pragma once

#include <string_view>

#include "log/server_log.h"
#include "web/http/request.h"
#include "web/pipeline/request_context.h"
#include "web/pipeline/response_tracker.h"

namespace web {

// ClientAddress picks the address a request is logged with: X-Real-IP, else X-Forwarded-For
// (used whole), else the peer address.
std::string_view ClientAddress(const Request& request);

// RequestLogger writes "Started METHOD PATH for ADDRESS" when a request enters the chain and
// "Completed STATUS REASON in DURATION" once the rest of the chain has returned. The client's
// text (method, path, address) is escaped as logging::EscapedText, so each line stays one line.
void RequestLogger(ResponseTracker& response, Request& request, RequestContext& context,
                   logging::ServerLog& log);

}  // namespace web
