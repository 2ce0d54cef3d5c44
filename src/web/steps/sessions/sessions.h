#pragma once

#include <string>

#include "web/pipeline/handler.h"
#include "web/steps/sessions/session_store.h"

namespace web {

// Sessions returns the session middleware for the cookie name over the store (which must
// outlive it). Per request it offers a Session to the later handlers and, when a handler changed
// it, adds its Set-Cookie header just before the status goes out. It never writes a status or a
// body itself.
Handler Sessions(std::string cookie_name, const SessionStore& store);

}  // namespace web
