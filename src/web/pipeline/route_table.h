#pragma once

#include <re2/re2.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/http/request.h"
#include "web/pipeline/handler.h"
#include "web/pipeline/route_params.h"
#include "web/pipeline/service_registry.h"

namespace web {

class RequestContext;
class ResponseTracker;

// Routes is the role under which the route table is registered in the application's services.
class Routes : public Role {};
// Route is the role under which a matched route is registered for its handlers.
class Route : public Role {};

// RouteEntry is one registered route: a method ("*" for any), a path pattern and its handlers.
class RouteEntry final : public Route {
 public:
  RouteEntry(std::string method, std::string pattern, std::vector<Handler> handlers);

  const std::string& Method() const { return method_; }
  const std::string& Pattern() const { return pattern_; }
  const std::vector<Handler>& Handlers() const { return handlers_; }

  // Match reports whether the request's method and whole path match, filling params on success.
  bool Match(std::string_view method, std::string_view path, RouteParams& params) const;

 private:
  std::string method_;
  std::string pattern_;
  std::unique_ptr<RE2> matcher_;
  // For a pattern of plain path characters: the pattern itself, matched without the engine.
  std::optional<std::string> literal_;
  std::vector<Handler> handlers_;
};

// PatternToRegex turns a route pattern into its regular expression: ":name" captures one or more
// characters other than "/#?", "**" captures anything but "#?" as _1, _2, ..., and a trailing
// "/" becomes optional.
std::string PatternToRegex(std::string_view pattern);

// RouteTable picks the first route matching the request and runs its handlers, writing what they
// return; requests that match no route run the not-found handlers.
class RouteTable final : public Routes {
 public:
  RouteTable();

  // Register appends a route. A pattern that does not compile or a handler that is not callable
  // throws std::invalid_argument (start-up stops).
  RouteEntry& Register(std::string method, std::string pattern, std::vector<Handler> handlers);
  // SetNotFound replaces the whole not-found list.
  void SetNotFound(std::vector<Handler> handlers) { not_found_ = std::move(handlers); }

  // Dispatch is the application's action: it matches the request and runs the route.
  void Dispatch(ResponseTracker& response, Request& request, RequestContext& context) const;

  // Action returns a handler that dispatches through this table.
  Handler Action() const;

 private:
  std::vector<std::unique_ptr<RouteEntry>> routes_;
  std::vector<Handler> not_found_;
};

}  // namespace web
