#pragma once

#include "orm/database_engine.h"
#include "web/http/request.h"
#include "web/pipeline/response_tracker.h"

namespace guestbook {

// ListEntries answers GET /guestbook/entries.json?before=ID (the newest entries unless given)
// with {"entries": [...], "next": ID or null}, newest first: the entries whose ids are below
// before, a page of them, and the before of the following page (null on the last). A before
// that is not a whole number from 1 gets 400 and {"error": "..."}.
void ListEntries(web::ResponseTracker& resp, web::Request& req, orm::DatabaseEngine& db);

}  // namespace guestbook
