/*
 * Builds the session cookie options from fixed values, taking Max-Age from CookieSigner's own
 * constant so that the two cannot drift apart.
 */
#include "web/steps/sessions/site_cookie_defaults.h"

#include "web/steps/sessions/cookie_signer.h"

namespace web {

CookieOptions SiteCookieDefaults() {
  return CookieOptions{.path = "/",
                       .domain = "",
                       .max_age = CookieSigner::kMaxAge,
                       .secure = false,
                       .http_only = true,
                       .same_site = SameSite::kLax};
}

}  // namespace web
