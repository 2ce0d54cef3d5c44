#pragma once

#include "web/steps/sessions/cookie_options.h"

namespace web {

// SiteCookieDefaults are the session cookie options recommended for a site: the delivered
// defaults (Path "/", a Max-Age of 30 days) with HttpOnly, so that page scripts cannot read the
// session, and SameSite=Lax, so that browsers leave it out of cross-site subrequests and posts.
// A site opts in by providing them to its application's services (see SessionMiddleware).
CookieOptions SiteCookieDefaults();

}  // namespace web
