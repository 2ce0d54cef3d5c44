#pragma once

#include "server/site.h"

namespace db_page {

// RegisterRoutes adds the delivered GET /test, makes World one of the site's models and adds
// GET /db, which reads the row of a random id from 1 to kWorldRows through the engine's pool
// and answers {"id":N,"randomNumber":M}; a missing row gets 404, a failed read the recovery
// step's 500.
void RegisterRoutes(server::Site& site);

}  // namespace db_page
