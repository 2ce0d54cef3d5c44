#pragma once

#include "examples/guestbook/site_files.h"
#include "orm/database_engine.h"
#include "web/http/request.h"
#include "web/pages/page.h"
#include "web/pipeline/response_tracker.h"
#include "web/pipeline/route_params.h"
#include "web/steps/sessions/session.h"

namespace guestbook {

// GoToGuestbook answers GET / by sending the browser to the guestbook.
void GoToGuestbook(web::ResponseTracker& resp);

// ShowGuestbook answers GET /guestbook: the visitor's flash messages, the form (filled in with
// the name the visitor signed with last time) and the latest entries, or with ?before=ID those
// below the entry ID, with a link to the older ones. A before that is not a whole number from 1
// gets 400.
void ShowGuestbook(web::Request& req, web::Session& session, orm::DatabaseEngine& db,
                   web::Page& page);

// SignGuestbook answers POST /guestbook: it stores the entry with its picture, if any, remembers
// the name in the session, leaves a flash message and sends the browser back to the guestbook
// (303). An entry that cannot be stored as it is (no name, no message, either too long) gets 422
// and the guestbook page with the form as it was sent and what to change. A name or message that
// is not UTF-8 text gets 400, a picture that is not an image 415, a form beyond its limits 413
// and a picture the upload folder cannot take 500, each with a page saying so; the folder's path
// and the system's reason go to the standard log only.
void SignGuestbook(web::ResponseTracker& resp, web::Request& req, web::Session& session,
                   orm::DatabaseEngine& db, const SiteFiles& files, web::Page& page);

// ShowEntry answers GET /guestbook/entries/:id with one entry, or 404 when there is none.
void ShowEntry(web::RouteParams& params, orm::DatabaseEngine& db, web::Page& page);

// ShowNotFound answers a path that nothing serves with 404 and a page in the guestbook's layout.
void ShowNotFound(web::Page& page);

}  // namespace guestbook
