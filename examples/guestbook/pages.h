#pragma once

#include "examples/guestbook/site_files.h"
#include "orm/database_engine.h"
#include "web/http/request.h"
#include "web/pipeline/response_tracker.h"
#include "web/pipeline/route_params.h"
#include "web/steps/sessions/session.h"

namespace guestbook {

// GoToGuestbook answers GET / by sending the browser to the guestbook.
void GoToGuestbook(web::ResponseTracker& resp);

// ShowGuestbook answers GET /guestbook: the visitor's flash messages, the form (filled in with
// the name the visitor signed with last time) and the latest entries.
void ShowGuestbook(web::ResponseTracker& resp, web::Session& session, orm::DatabaseEngine& db,
                   const SiteFiles& files);

// SignGuestbook answers POST /guestbook: it stores the entry with its picture, if any, remembers
// the name in the session, leaves a flash message and sends the browser back to the guestbook.
// A name or message that is not UTF-8 text gets 400, a picture that is not an image 415 and a
// form beyond its limits 413, each with a page saying so.
void SignGuestbook(web::ResponseTracker& resp, web::Request& req, web::Session& session,
                   orm::DatabaseEngine& db, const SiteFiles& files);

// ShowEntry answers GET /guestbook/entries/:id with one entry, or 404 when there is none.
void ShowEntry(web::ResponseTracker& resp, web::RouteParams& params, orm::DatabaseEngine& db,
               const SiteFiles& files);

// ShowNotFound answers a path that nothing serves with 404 and a page in the guestbook's layout.
void ShowNotFound(web::ResponseTracker& resp, const SiteFiles& files);

}  // namespace guestbook
