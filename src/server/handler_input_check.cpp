/*
 * Compares the input types handlers declare with the types declared as provided, running no
 * handler, and words the first gap as a one-line message. The types common to all requests are
 * gathered once; each route's list, then the not-found list, is walked from that start, with the
 * application's services consulted as well.
 */
#include "server/handler_input_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <typeindex>
#include <vector>

#include "base/demangle.h"
#include "web/pages/page.h"

namespace server {
namespace {

void Add(std::vector<std::type_index>& provided, std::span<const std::type_index> types) {
  provided.insert(provided.end(), types.begin(), types.end());
}

// FirstUnprovided runs through a handler list in order, each handler's declarations counting
// for the ones after it, and names the first input found nowhere.
std::optional<std::type_index> FirstUnprovided(const web::Application& app,
                                               std::vector<std::type_index> provided,
                                               const std::vector<web::Handler>& handlers) {
  for (const web::Handler& handler : handlers) {
    for (const std::type_index& input : handler.Inputs()) {
      bool found = std::find(provided.begin(), provided.end(), input) != provided.end() ||
                   app.Services().Holds(input);
      if (!found) return input;
    }
    // Added only after the handler's own inputs were checked: a handler that both needs and
    // provides a type fails unless something else supplies it.
    Add(provided, handler.Provided());
  }
  return std::nullopt;
}

std::string Missing(const std::string& where, std::type_index type) {
  std::string name = base::Demangle(type.name());
  // A page comes from its step, which a site cannot stand in for with a value of its own.
  if (type == std::type_index(typeid(web::Page))) {
    return fmt::format(
        "{}: handler input {} is provided by nothing; add its step with "
        "site.App().AddMiddleware(web::Pages(templates, defaults))",
        where, name);
  }
  return fmt::format(
      "{}: handler input {} is provided by nothing; provide it with site.Provide<{}>(...) or a "
      "step's context.Provide",
      where, name, name);
}

}  // namespace

std::optional<std::string> UnprovidedInput(const web::Application& app,
                                           const web::RouteTable& routes) {
  std::vector<std::type_index> provided;
  Add(provided, web::Application::PerRequest());
  // What any step provides counts for each list below, whatever the step's place in the chain.
  for (const web::Handler& step : app.Middleware()) Add(provided, step.Provided());
  for (const auto& route : routes.Entries()) {
    // A fresh copy per route keeps one route's handlers from vouching for another's: a type
    // provided only by a handler of the first route is still missing in the second.
    std::vector<std::type_index> for_route = provided;
    Add(for_route, web::RouteTable::ProvidedToRoutes());
    if (auto type = FirstUnprovided(app, std::move(for_route), route->Handlers())) {
      return Missing(route->Method() + " " + route->Pattern(), *type);
    }
  }
  // The not-found list starts without ProvidedToRoutes, so an input that only the router supplies
  // to routes is reported here.
  if (auto type = FirstUnprovided(app, std::move(provided), routes.NotFound())) {
    return Missing("not-found page", *type);
  }
  return std::nullopt;
}

}  // namespace server
