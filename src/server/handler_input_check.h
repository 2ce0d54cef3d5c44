#pragma once

#include <optional>
#include <string>

#include "web/pipeline/application.h"
#include "web/pipeline/route_table.h"

namespace server {

// UnprovidedInput checks every route's and the not-found list's declared inputs against what
// will be there when they run: the application's services, what every request starts with,
// what the chain's steps and the router declare they provide, and what the route's earlier
// handlers declare. The first input nothing provides gives one line naming the route, the type
// and how to provide it; nullopt when every input is provided.
std::optional<std::string> UnprovidedInput(const web::Application& app,
                                           const web::RouteTable& routes);

}  // namespace server
