#pragma once

#include "server/site.h"

namespace starter {

// RegisterRoutes sets up the site once the configuration is read and the database opened,
// before the server listens: its steps, its templates, its model and its pages.
void RegisterRoutes(server::Site& site);

}  // namespace starter
