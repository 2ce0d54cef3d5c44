#pragma once

#include <string>

#include "web/pipeline/handler.h"

namespace web {

// RequireSession returns a guard for a route's handler list, placed before the handlers it
// guards: routes.Register("GET", "/notes", {web::RequireSession("user", "/signin"), ShowNotes}).
// When the request's session holds key (with any value but null) the guard writes nothing, so
// the next handler of the list runs. Otherwise it answers, and since a list stops at the first
// handler that writes the response, the guarded handlers do not run:
//   - GET and HEAD: 303 to sign_in_path with the request's path and query in the parameter
//     "next" ("/signin?next=%2Fnotes%3Fpage%3D2"); the sign-in page passes it on and, once
//     signed in, goes to NextPath(next) (next_path.h), which takes only a path of this site.
//   - any other method: 403 with a line of text. A redirect would turn a POST into a GET of the
//     sign-in page and lose its body without a word; 401 is not used because it promises an
//     HTTP authentication challenge (WWW-Authenticate) that a cookie sign-in has not.
// The guard needs the sessions step in the chain. Placed in the chain itself (AddMiddleware) it
// would guard every path, the sign-in page included.
Handler RequireSession(std::string key, std::string sign_in_path);

}  // namespace web
