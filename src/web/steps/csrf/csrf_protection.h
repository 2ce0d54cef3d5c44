#pragma once

#include <cstddef>

#include "web/pipeline/handler.h"

namespace web {

// kCsrfFormLimit is the most of a form body the CSRF step reads to find the token; a later
// Body() call returns what it read.
constexpr std::size_t kCsrfFormLimit = 64 * 1024;

// CsrfProtection returns the step that refuses, with 403 and a short plain-text body, requests of
// unsafe methods (all but GET, HEAD, OPTIONS and TRACE, RFC 9110 section 9.2.1) that another
// site sent. CheckOrigin judges them by their headers; a request they leave undecided must carry
// the session's CsrfToken in the X-CSRF-Token header or in the csrf_token field of an
// application/x-www-form-urlencoded body. Add it after the sessions step.
Handler CsrfProtection();

}  // namespace web
