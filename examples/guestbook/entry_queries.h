#pragma once

#include <optional>

#include "base/result.h"
#include "examples/guestbook/guestbook_entry.h"
#include "orm/database_engine.h"
#include "web/pipeline/route_params.h"

namespace guestbook {

// Fail ends a request whose database operation failed: 503 while the database is away, 500 for
// a fault in a statement (see web::ThrowDatabaseFailure).
[[noreturn]] void Fail(const base::Error& error, const orm::DatabaseEngine& db);

// FindEntry returns the entry the route parameter id names, or nullopt when the parameter is not
// a number or no entry has it.
std::optional<GuestbookEntry> FindEntry(web::RouteParams& params, orm::DatabaseEngine& db);

}  // namespace guestbook
