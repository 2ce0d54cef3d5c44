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
  bool Match(std::string_view method, std::string_view path, RouteParams& params) const {
    return AcceptsMethod(method) && MatchPath(path, params);
  }
  // AcceptsMethod reports whether the route serves the method: its own, any for "*", and HEAD
  // for a GET route.
  bool AcceptsMethod(std::string_view method) const;
  // MatchPath reports whether the whole path matches the pattern, filling params on success.
  bool MatchPath(std::string_view path, RouteParams& params) const;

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
// return; requests that match no route run the not-found handlers. Two answers are opt-in for
// sites, off unless asked for: 405 for a path served under other methods only, and a not-found
// page answered with status 404.
class RouteTable final : public Routes {
 public:
  RouteTable();

  // Register appends a route. A pattern that does not compile or a handler that is not callable
  // throws std::invalid_argument (start-up stops).
  RouteEntry& Register(std::string method, std::string pattern, std::vector<Handler> handlers);
  // SetNotFound replaces the whole not-found list.
  void SetNotFound(std::vector<Handler> handlers) { not_found_ = std::move(handlers); }
  // SetNotFoundPage replaces the not-found list with a page whose returned body is answered with
  // status 404, unless the page returns a status of its own or has written one. A page that
  // answers nothing gets the plain "404 page not found" text. A page that is not callable throws
  // std::invalid_argument.
  void SetNotFoundPage(Handler page);
  // AnswerMethodNotAllowed makes a path that matches only routes of other methods answer 405
  // with an Allow header listing them (RFC 9110 section 15.5.6), before the not-found list.
  void AnswerMethodNotAllowed() { answer_method_not_allowed_ = true; }

  // Dispatch is the application's action: it matches the request and runs the route.
  void Dispatch(ResponseTracker& response, Request& request, RequestContext& context) const;

  // Action returns a handler that dispatches through this table.
  Handler Action() const;

  // Entries are the registered routes in registration order. With their handlers' Inputs they
  // tell, before anything listens, which services each route needs.
  const std::vector<std::unique_ptr<RouteEntry>>& Entries() const { return routes_; }
  // ProvidedToRoutes lists what the table provides to a matched route's handlers.
  static std::span<const std::type_index> ProvidedToRoutes();
  // NotFound is the not-found list.
  const std::vector<Handler>& NotFound() const { return not_found_; }

 private:
  // AllowedMethods lists the methods of the routes whose pattern matches path, for Allow.
  std::string AllowedMethods(std::string_view path) const;

  std::vector<std::unique_ptr<RouteEntry>> routes_;
  std::vector<Handler> not_found_;
  bool answer_method_not_allowed_ = false;
};

}  // namespace web
