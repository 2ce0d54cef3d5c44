#pragma once

#include <span>
#include <string_view>
#include <typeindex>
#include <vector>

#include "base/result.h"
#include "log/server_log.h"
#include "web/http/request.h"
#include "web/http/response_writer.h"
#include "web/pipeline/handler.h"
#include "web/pipeline/result_writer.h"
#include "web/pipeline/service_registry.h"
#include "web/transport/server_options.h"

namespace web {

// Application is the assembled server: the middleware chain, the action that ends it and the
// services shared by all requests (ServerLog and the ResultWriter among them).
class Application {
 public:
  Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // AddMiddleware appends a step to the chain.
  void AddMiddleware(Handler handler) { middleware_.push_back(std::move(handler)); }
  // SetAction replaces the handler that runs after the last middleware step.
  void SetAction(Handler handler) { action_ = std::move(handler); }

  // ServeRequest runs one request through the chain.
  void ServeRequest(ResponseWriter& writer, Request& request);

  // Listen logs the listening line and serves HTTP on the address (":port" or "host:port") under
  // the options. It returns once a stop signal has drained the server, or fails with the error
  // text when listening or accepting fails; ending the process is left to the caller.
  base::Result<void> Listen(std::string_view address, const ServerOptions& options);

  // Services is the application's registry, the parent of every request's; fill it before
  // Listen.
  ServiceRegistry& Services() { return services_; }
  const ServiceRegistry& Services() const { return services_; }
  // Middleware is the chain's steps in their order.
  const std::vector<Handler>& Middleware() const { return middleware_; }
  // PerRequest lists what every request's registry holds before the chain runs.
  static std::span<const std::type_index> PerRequest();
  // Log is ServerLog, the server's log on standard output.
  logging::ServerLog& Log() { return log_; }

 private:
  logging::ServerLog log_;
  ResultWriter result_writer_;
  ServiceRegistry services_;
  std::vector<Handler> middleware_;
  Handler action_;
};

}  // namespace web
