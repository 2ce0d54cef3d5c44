#pragma once

#include "server/site.h"

namespace guestbook {

// RegisterRoutes brings the guestbook's table up to date in the site's database, gives its
// session cookie the site defaults, refuses cross-site forms, loads its templates (from the
// guestbook/ folder of TemplatePath; a broken one ends the start) and adds its pages to the
// delivered chain. The site owns what it makes for the handlers. server::Main calls it once the
// chain is assembled, before the server listens.
void RegisterRoutes(server::Site& site);

}  // namespace guestbook
