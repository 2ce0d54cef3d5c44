#pragma once

#include "server/site.h"

namespace sign_in_site {

// RegisterRoutes adds the README's sign-in recipe to the delivered server: sign-up, sign-in,
// sign-out and a page behind the guard.
void RegisterRoutes(server::Site& site);

}  // namespace sign_in_site
