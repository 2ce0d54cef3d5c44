#pragma once

#include "server/site.h"

namespace apps::test {

// RegisterRoutes makes the demonstration app the site's: it brings test_table up to date now,
// before the server listens (a database that is away is reported, and the start goes on), and
// adds GET /test.
void RegisterRoutes(server::Site& site);

}  // namespace apps::test
