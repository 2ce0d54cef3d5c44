#include "web/steps/sessions/session_middleware.h"

#include <utility>

#include "log/server_log.h"
#include "web/http/request.h"
#include "web/pipeline/request_context.h"
#include "web/pipeline/response_tracker.h"
#include "web/steps/sessions/session.h"

namespace web {

Handler SessionMiddleware(std::string cookie_name, const SessionCodec& codec) {
  Handler step = [name = std::move(cookie_name), &codec](ResponseTracker& response,
                                                         Request& request, RequestContext& context,
                                                         logging::ServerLog& log) {
    // The request's registry owns the session, for a step before this one (failure recovery,
    // say) may write the status, and so run the callback, after this step has returned.
    Session* session = &context.Registry().Hold<Session>(name, request, log, codec);
    if (const auto* defaults = context.Lookup<CookieOptions>()) session->UseDefaults(*defaults);
    Provision provided = context.ProvideAs<Session>(*session);
    response.OnBeforeWrite([session](ResponseTracker& tracker) {
      if (session->Changed()) session->Save(tracker.Headers());
    });
    context.Proceed();
  };
  return step.Provides<Session>();
}

}  // namespace web
