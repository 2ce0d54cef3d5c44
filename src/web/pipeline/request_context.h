#pragma once

#include <cstddef>
#include <span>
#include <type_traits>

#include "web/pipeline/handler_result.h"
#include "web/pipeline/response_tracker.h"
#include "web/pipeline/service_registry.h"
#include "web/pipeline/value_not_found.h"

namespace web {

class Handler;  // handler.h, which resolves a handler's inputs through this context

// RequestContext runs one request's handlers and hands each its inputs from the request's
// service registry. The chain's context runs the middleware list and then the action; a route
// context (see RouteTable) runs a route's handlers and writes their results.
class RequestContext final {
 public:
  // Mode says whether the handlers' return values are written as the response.
  enum class Mode { kChain, kRoute };

  RequestContext(ServiceRegistry& registry, ResponseTracker& response,
                 std::span<const Handler> handlers, const Handler* action, Mode mode);
  RequestContext(const RequestContext&) = delete;
  RequestContext& operator=(const RequestContext&) = delete;

  // Provide registers the value in the request's registry under its own type for as long as
  // the returned Provision lives; a step holds it around its Proceed, so that the steps after
  // it, and no step before it, find the value.
  template <class T>
  Provision Provide(T& value) {
    return registry_.ProvideScoped<T>(value);
  }
  // ProvideAs is Provide under a role type (or its own type).
  template <class Key, class T>
  Provision ProvideAs(T& value) {
    return registry_.ProvideScoped<Key>(value);
  }
  // Lookup finds a service in the request's registry, then the application's.
  template <class T>
  T* Lookup() const {
    return registry_.Lookup<T>();
  }
  // LookupOrThrow is Lookup, raising ValueNotFound when there is no such service.
  template <class T>
  T& LookupOrThrow() const {
    T* value = Lookup<T>();
    if (value == nullptr) throw ValueNotFound(typeid(T));
    return *value;
  }

  // CallHandler resolves the handler's inputs and calls it.
  HandlerResult CallHandler(const Handler& handler);
  // Run runs the handlers from the current position until one writes the response or the list
  // ends.
  void Run();
  // Proceed runs the rest of the list now and returns when it has finished.
  void Proceed();
  // IsWritten reports whether the response's status has been written.
  bool IsWritten() const { return response_.IsWritten(); }

  // Response is the request's ResponseTracker.
  ResponseTracker& Response() { return response_; }
  // Registry is the request's service registry (its parent is the application's). A value
  // provided there directly stays for the rest of the request, so it must outlive the request.
  ServiceRegistry& Registry() { return registry_; }

 private:
  std::size_t Length() const { return handlers_.size() + (action_ ? 1 : 0); }

  ServiceRegistry& registry_;
  ResponseTracker& response_;
  std::span<const Handler> handlers_;
  const Handler* action_;
  Mode mode_;
  std::size_t position_ = 0;
};

}  // namespace web
