#pragma once

#include "orm/database_engine.h"
#include "web/pipeline/handler.h"

namespace web {

// ReadinessRoute is a route handler for a site's readiness check, registered at a path of the
// site's choosing:
//   routes.Register("GET", "/ready", {web::ReadinessRoute(db)});
// It answers 200 "ready" while the engine's database answers "SELECT 1" within a second, and
// otherwise 503 with "Retry-After", as AnswerUnavailable does; neither answer is cached. The
// statement runs on a thread of its own, so a frozen database holds no serving thread, and a
// request arriving while a check is out waits for that one rather than start another. The engine
// outlives the handler.
Handler ReadinessRoute(orm::DatabaseEngine& engine);

}  // namespace web
