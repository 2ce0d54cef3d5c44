#pragma once

#include <string>

#include "web/pipeline/handler.h"
#include "web/steps/sessions/session_codec.h"

namespace web {

// SessionMiddleware returns the session step for the cookie name over the codec (which must
// outlive it). Per request it offers a Session to the later handlers and, when a handler changed
// it, adds its Set-Cookie header just before the status goes out. It never writes a status or a
// body itself. Sessions start with the CookieOptions the application's services hold, when a
// site provided some (SiteCookieDefaults, say), else with the codec's.
Handler SessionMiddleware(std::string cookie_name, const SessionCodec& codec);

}  // namespace web
