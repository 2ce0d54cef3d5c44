/*
 * Turns path patterns into matchers when routes are registered and, for each request, runs the
 * handlers of the first route that fits. A route is compiled once in its constructor, where a bad
 * pattern or handler throws. Dispatch tries the routes in registration order, provides the
 * captured parameters and the route for the length of the call, and runs the handlers in a nested
 * context. When nothing fits, an opted-in 405 comes before the not-found list, which runs through
 * the same kind of nested context.
 */
#include "web/pipeline/route_table.h"

#include <algorithm>
#include <stdexcept>
#include <variant>

#include "web/pipeline/request_context.h"
#include "web/pipeline/response_tracker.h"
#include "web/pipeline/result_writer.h"

namespace web {
namespace {

// A name ends at these characters: in "/:id/edit" it is "id". Others pass here, but one that RE2
// refuses in a group name, such as '-', makes the route's constructor throw.
bool IsParamChar(char c) {
  return c != '/' && c != '#' && c != '?' && c != '(' && c != ')' && c != '.' && c != '\\';
}

// IsPlainPattern reports a pattern whose every character matches only itself.
bool IsPlainPattern(std::string_view pattern) {
  for (char c : pattern) {
    // '.' is left out because in the expression it matches any character, so "/a.b" stays with the
    // engine.
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '/' || c == '_' || c == '-' || c == '~';
    if (!plain) return false;
  }
  return true;
}

void PlainAnswer(ResponseTracker& response, int status, std::string_view body) {
  response.Headers().Set("Content-Type", "text/plain; charset=utf-8");
  response.WriteStatus(status);
  response.WriteBody(body);
}

void PlainNotFound(ResponseTracker& response) {
  PlainAnswer(response, 404, "404 page not found\n");
}

// NamesStatus reports a result that begins with its own status code.
bool NamesStatus(const HandlerResult& values) {
  // A lone integer does not count, since ResultWriter sends it as the body.
  return values.Size() >= 2 && std::holds_alternative<std::int64_t>(values[0]);
}

void AddMethod(std::vector<std::string_view>& methods, std::string_view method) {
  if (std::find(methods.begin(), methods.end(), method) == methods.end()) {
    methods.push_back(method);
  }
}

// RunRoute runs a route's handlers (or the not-found list) in a route context of their own that
// shares the request's registry and response and writes the handlers' results.
void RunRoute(RequestContext& chain, const std::vector<Handler>& handlers) {
  RequestContext route(chain.Registry(), chain.Response(), handlers, nullptr,
                       RequestContext::Mode::kRoute);
  // Puts the nested context under RequestContext in the shared registry. The Provision must stay a
  // named local: it then ends after Run returns and before route is destroyed.
  Provision as_context = chain.Provide(route);
  route.Run();
}

}  // namespace

std::string PatternToRegex(std::string_view pattern) {
  std::string regex;
  int wildcards = 0;
  for (size_t i = 0; i < pattern.size();) {
    if (pattern[i] == ':' && i + 1 < pattern.size() && IsParamChar(pattern[i + 1])) {
      size_t end = i + 1;
      while (end < pattern.size() && IsParamChar(pattern[end])) ++end;
      // "/users/:id" becomes "/users/(?P<id>[^/#?]+)/?", so "/users/7" gives id "7" and "/users/"
      // does not match.
      regex += "(?P<";
      regex.append(pattern.substr(i + 1, end - i - 1));
      regex += ">[^/#?]+)";
      i = end;
    } else if (pattern.compare(i, 2, "**") == 0) {
      regex += "(?P<_" + std::to_string(++wildcards) + ">[^#?]*)";
      i += 2;
    } else {
      // Copied unescaped, so regular expression syntax in a pattern keeps its meaning.
      regex += pattern[i++];
    }
  }
  regex += "/?";
  return regex;
}

RouteEntry::RouteEntry(std::string method, std::string pattern, std::vector<Handler> handlers)
    : method_(std::move(method)), pattern_(std::move(pattern)), handlers_(std::move(handlers)) {
  // Anchored at both ends: a route matches only when the leftmost match covers the whole path.
  RE2::Options options;
  options.set_log_errors(false);
  options.set_encoding(RE2::Options::EncodingLatin1);  // paths are bytes, not always UTF-8
  matcher_ = std::make_unique<RE2>("^(?:" + PatternToRegex(pattern_) + ")$", options);
  if (!matcher_->ok()) {
    throw std::invalid_argument("route pattern " + pattern_ + ": " + matcher_->error());
  }
  if (IsPlainPattern(pattern_)) literal_ = pattern_;
  for (const Handler& handler : handlers_) {
    if (!handler.Callable())
      throw std::invalid_argument("route " + pattern_ + ": handler is not callable");
  }
}

bool RouteEntry::AcceptsMethod(std::string_view method) const {
  return method_ == "*" || method_ == method || (method == "HEAD" && method_ == "GET");
}

bool RouteEntry::MatchPath(std::string_view path, RouteParams& params) const {
  if (literal_) {
    // The pattern followed by an optional "/", as its expression says.
    if (!path.starts_with(*literal_)) return false;
    std::string_view rest = path.substr(literal_->size());
    return rest.empty() || rest == "/";
  }
  int groups = matcher_->NumberOfCapturingGroups();
  if (groups == 0) return RE2::FullMatchN(path, *matcher_, nullptr, 0);
  // One more than the groups, because captures[0] is the whole match.
  std::vector<re2::StringPiece> captures(static_cast<std::size_t>(groups) + 1);
  if (!matcher_->Match(path, 0, path.size(), RE2::ANCHOR_BOTH, captures.data(), groups + 1)) {
    return false;
  }
  // Unnamed groups written into a pattern are counted above but give no parameter. The text is
  // copied because the captures only point into path.
  for (const auto& [name, index] : matcher_->NamedCapturingGroups()) {
    params.Set(name, std::string(captures[static_cast<std::size_t>(index)]));
  }
  return true;
}

RouteTable::RouteTable() { not_found_.emplace_back(&PlainNotFound); }

RouteEntry& RouteTable::Register(std::string method, std::string pattern,
                                 std::vector<Handler> handlers) {
  // Entries are held by pointer, so the returned reference stays valid as the vector grows. A
  // constructor that throws leaves the table unchanged.
  routes_.push_back(
      std::make_unique<RouteEntry>(std::move(method), std::move(pattern), std::move(handlers)));
  return *routes_.back();
}

void RouteTable::SetNotFoundPage(Handler page) {
  if (!page.Callable()) throw std::invalid_argument("not-found page: handler is not callable");
  not_found_ = {Handler::Around(page, [page](RequestContext& context) {
    HandlerResult values = context.CallHandler(page);
    ResponseTracker& response = context.Response();
    // The 404 has to be set before the writer sends the body. A page returning 410 and a text
    // keeps its 410.
    if (!response.IsWritten() && !values.Empty() && !NamesStatus(values)) {
      response.WriteStatus(404);
    }
    if (!values.Empty()) context.LookupOrThrow<ResultWriter>().Write(context, values);
    if (!response.IsWritten()) PlainNotFound(response);
  })};
}

std::string RouteTable::AllowedMethods(std::string_view path) const {
  std::vector<std::string_view> methods;
  RouteParams unused;
  // A "*" route never shows here: it would have served the request.
  for (const auto& route : routes_) {
    // Tests the path alone, since Match would reject the very routes wanted here.
    if (!route->MatchPath(path, unused)) continue;
    AddMethod(methods, route->Method());
    // A GET route and then a POST route for one path give "GET, HEAD, POST".
    if (route->Method() == "GET") AddMethod(methods, "HEAD");
  }
  std::string allow;
  for (std::string_view method : methods) {
    if (!allow.empty()) allow += ", ";
    allow += method;
  }
  return allow;
}

std::span<const std::type_index> RouteTable::ProvidedToRoutes() {
  // What Dispatch provides to a matched route's handlers.
  return detail::InputsOf(static_cast<std::tuple<RouteParams&, Route&>*>(nullptr));
}

void RouteTable::Dispatch(ResponseTracker& response, Request& request,
                          RequestContext& context) const {
  RouteParams params;
  for (const auto& route : routes_) {
    // params is filled only on success, so a route that fails leaves nothing behind for the next.
    if (!route->Match(request.method, request.path, params)) continue;
    Provision provided_params = context.Provide(params);
    Provision provided_route = context.ProvideAs<Route>(*route);
    RunRoute(context, route->Handlers());
    return;
  }
  if (answer_method_not_allowed_) {
    if (std::string allow = AllowedMethods(request.path); !allow.empty()) {
      response.Headers().Set("Allow", allow);
      PlainAnswer(response, 405, "405 method not allowed\n");
      return;
    }
  }
  RunRoute(context, not_found_);
}

Handler RouteTable::Action() const {
  // Captures this, so the table must outlive the handler and stay where it is.
  return [this](ResponseTracker& response, Request& request, RequestContext& context) {
    Dispatch(response, request, context);
  };
}

}  // namespace web
