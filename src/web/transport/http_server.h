#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "log/log_writer.h"
#include "web/http/request.h"
#include "web/http/response_writer.h"
#include "web/transport/server_options.h"

namespace web {

// RequestHandler answers one parsed request through its response.
using RequestHandler = std::function<void(ResponseWriter&, Request&)>;

// ServeHttp listens on the address (":port" or "host:port"; the port may be a service name) and
// serves HTTP/1.x under the options, with options.threads threads, until SIGTERM or SIGINT: then
// it stops accepting, writes one line to the log, lets the requests in progress finish (for at
// most options.shutdown_timeout), ends the connections that wait for a request and returns.
// The signals are taken on a thread of their own (see StopSignalWatch), so a stop comes through
// whatever the serving threads are busy with; a second signal ends the process at once, and so
// does the watch when the process has not ended shortly after the shutdown timeout. It fails with
// the error text when listening or accepting fails for good.
base::Result<void> ServeHttp(std::string_view address, const ServerOptions& options,
                             RequestHandler handler, logging::LogWriter& log);

// LetOtherFibersRun suspends the running connection for one turn of its thread's event loop so
// that the thread's other connections go on; false when the caller is no connection's fiber, or
// is throwing or handling an exception. ServeHttp installs it as the logs' lock wait.
bool LetOtherFibersRun();

}  // namespace web
