#pragma once

#include <cstdint>

#include "orm/database_engine.h"
#include "web/http/request.h"
#include "web/pipeline/response_tracker.h"

namespace guestbook {

// kEntriesPerPage is how many entries the guestbook's page and each page of the list show.
inline constexpr std::int64_t kEntriesPerPage = 20;
// kMaxPage is the last page that is read; its offset fits in any integer on the way.
inline constexpr std::int64_t kMaxPage = 1'000'000;

// ListEntries answers GET /guestbook/entries.json?page=N (1 unless given) with
// {"entries": [...], "page": N, "next": N + 1 or null}, newest first. A page that is not a whole
// number from 1 to kMaxPage gets 400 and {"error": "..."}.
void ListEntries(web::ResponseTracker& resp, web::Request& req, orm::DatabaseEngine& db);

}  // namespace guestbook
