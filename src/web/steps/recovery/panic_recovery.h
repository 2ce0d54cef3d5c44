#pragma once

#include "log/server_log.h"
#include "web/pipeline/request_context.h"

namespace web {

// PanicRecovery runs the rest of the chain and turns any exception it raises into a failure
// report on the log ("PANIC: message" and the stack listing of the throw) and a 500 answer: the
// failure page in the "development" mode (see DevelopmentPage), in every other mode the site's
// SiteFailurePage when the services hold one, else "500 Internal Server Error". A
// ServiceUnavailable is no fault: its message goes to the standard log as one line and the answer
// is 503 (see AnswerUnavailable); neither is a RequestRefused, answered with its status and
// message (as JSON to a client that sent or accepts JSON) and not logged. It then returns normally,
// so the steps before it finish the request in order. A failure raised while it writes its own
// answer is not caught.
void PanicRecovery(RequestContext& context, logging::ServerLog& log);

}  // namespace web
