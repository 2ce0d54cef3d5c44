#include "web/pipeline/application.h"

#include "web/pipeline/request_context.h"
#include "web/pipeline/response_tracker.h"
#include "web/pipeline/server_state.h"
#include "web/transport/http_server.h"

namespace web {

Application::Application() : action_([] {}) {
  services_.Provide(log_);
  services_.Provide(result_writer_);
}

void Application::ServeRequest(ResponseWriter& writer, Request& request) {
  ServiceRegistry registry(&services_);
  ResponseTracker tracker(writer);
  RequestContext context(registry, tracker, middleware_, &action_, RequestContext::Mode::kChain);
  // The context is built on the registry and then provided in it, so this must be complete before
  // Run starts.
  registry.Provide(context);
  registry.Provide(tracker);
  registry.Provide(request);
  context.Run();
}

std::span<const std::type_index> Application::PerRequest() {
  // What ServeRequest provides above.
  return detail::InputsOf(
      static_cast<std::tuple<RequestContext&, ResponseTracker&, Request&>*>(nullptr));
}

base::Result<void> Application::Listen(std::string_view address, const ServerOptions& options) {
  log_.Printf("listening on {} ({})\n", address, ServerMode());
  return ServeHttp(
      address, options,
      [this](ResponseWriter& writer, Request& request) { ServeRequest(writer, request); }, log_);
}

}  // namespace web
