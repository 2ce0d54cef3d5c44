#include "web/pipeline/route_table.h"

#include <stdexcept>

#include "web/pipeline/request_context.h"
#include "web/pipeline/response_tracker.h"

namespace web {
namespace {

bool IsParamChar(char c) {
  return c != '/' && c != '#' && c != '?' && c != '(' && c != ')' && c != '.' && c != '\\';
}

// IsPlainPattern reports a pattern whose every character matches only itself.
bool IsPlainPattern(std::string_view pattern) {
  for (char c : pattern) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '/' || c == '_' || c == '-' || c == '~';
    if (!plain) return false;
  }
  return true;
}

void PlainNotFound(ResponseTracker& response) {
  response.Headers().Set("Content-Type", "text/plain; charset=utf-8");
  response.WriteStatus(404);
  response.WriteBody("404 page not found\n");
}

// RunRoute runs a route's handlers (or the not-found list) in a route context of their own that
// shares the request's registry and response and writes the handlers' results.
void RunRoute(RequestContext& chain, const std::vector<Handler>& handlers) {
  RequestContext route(chain.Registry(), chain.Response(), handlers, nullptr,
                       RequestContext::Mode::kRoute);
  chain.Registry().Provide(route);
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
      regex += "(?P<";
      regex.append(pattern.substr(i + 1, end - i - 1));
      regex += ">[^/#?]+)";
      i = end;
    } else if (pattern.compare(i, 2, "**") == 0) {
      regex += "(?P<_" + std::to_string(++wildcards) + ">[^#?]*)";
      i += 2;
    } else {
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

bool RouteEntry::Match(std::string_view method, std::string_view path, RouteParams& params) const {
  if (method_ != "*" && method_ != method && !(method == "HEAD" && method_ == "GET")) return false;
  if (literal_) {
    // The pattern followed by an optional "/", as its expression says.
    if (!path.starts_with(*literal_)) return false;
    std::string_view rest = path.substr(literal_->size());
    return rest.empty() || rest == "/";
  }
  int groups = matcher_->NumberOfCapturingGroups();
  if (groups == 0) return RE2::FullMatchN(path, *matcher_, nullptr, 0);
  std::vector<re2::StringPiece> captures(static_cast<std::size_t>(groups) + 1);
  if (!matcher_->Match(path, 0, path.size(), RE2::ANCHOR_BOTH, captures.data(), groups + 1)) {
    return false;
  }
  for (const auto& [name, index] : matcher_->NamedCapturingGroups()) {
    params.Set(name, std::string(captures[static_cast<std::size_t>(index)]));
  }
  return true;
}

RouteTable::RouteTable() { not_found_.emplace_back(&PlainNotFound); }

RouteEntry& RouteTable::Register(std::string method, std::string pattern,
                                 std::vector<Handler> handlers) {
  routes_.push_back(
      std::make_unique<RouteEntry>(std::move(method), std::move(pattern), std::move(handlers)));
  return *routes_.back();
}

void RouteTable::Dispatch(ResponseTracker&, Request& request, RequestContext& context) const {
  RouteParams params;
  for (const auto& route : routes_) {
    if (!route->Match(request.method, request.path, params)) continue;
    context.Provide(params);
    context.ProvideAs<Route>(*route);
    RunRoute(context, route->Handlers());
    return;
  }
  RunRoute(context, not_found_);
}

Handler RouteTable::Action() const {
  return [this](ResponseTracker& response, Request& request, RequestContext& context) {
    Dispatch(response, request, context);
  };
}

}  // namespace web
