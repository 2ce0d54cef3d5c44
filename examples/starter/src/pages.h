#pragma once

#include "orm/database_engine.h"
#include "web/http/request.h"
#include "web/pages/page.h"
#include "web/pipeline/response_tracker.h"
#include "web/steps/sessions/session.h"

namespace starter {

// ShowHome answers GET /: the visitor's flash messages, the form for a new note and the latest
// notes.
void ShowHome(web::Page& page, orm::DatabaseEngine& db);

// AddNote answers POST /notes: it stores the note, leaves a flash message and sends the browser
// back to the home page (303). An empty or too long note gets 422 and the home page with the form
// as it was sent and what to change.
void AddNote(web::ResponseTracker& resp, web::Request& req, web::Session& session,
             orm::DatabaseEngine& db, web::Page& page);

// ShowNotFound answers a path that nothing serves with 404 and a page in the site's layout.
void ShowNotFound(web::Page& page);

}  // namespace starter
