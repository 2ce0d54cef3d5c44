#include "web/pipeline/request_context.h"

#include "web/pipeline/handler.h"
#include "web/pipeline/result_writer.h"

namespace web {

RequestContext::RequestContext(ServiceRegistry& registry, ResponseTracker& response,
                               std::span<const Handler> handlers, const Handler* action, Mode mode)
    : registry_(registry), response_(response), handlers_(handlers), action_(action), mode_(mode) {}

HandlerResult RequestContext::CallHandler(const Handler& handler) { return handler(*this); }

void RequestContext::Run() {
  while (position_ < Length()) {
    const Handler& handler = position_ < handlers_.size() ? handlers_[position_] : *action_;
    HandlerResult values = CallHandler(handler);
    ++position_;
    if (mode_ == Mode::kRoute && !values.Empty()) {
      LookupOrThrow<ResultWriter>().Write(*this, values);
    }
    if (IsWritten()) return;
  }
}

void RequestContext::Proceed() {
  // The index still names the running handler here; without this step Run would call it again.
  ++position_;
  Run();
}

}  // namespace web
