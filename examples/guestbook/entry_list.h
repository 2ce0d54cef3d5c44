#pragma once

#include <cstdint>
#include <optional>

#include "base/result.h"
#include "examples/guestbook/guestbook_entry.h"
#include "orm/database_engine.h"
#include "orm/keyset.h"
#include "web/http/request.h"

namespace guestbook {

// kEntriesPerPage is how many entries the guestbook's page and each page of the list show.
inline constexpr std::int64_t kEntriesPerPage = 20;

// EntryList is one page of entries, newest first; its before is the before value of the
// following (older) page, nullopt on the last page.
using EntryList = orm::KeysetPage<GuestbookEntry>;

// BeforeParameter reads the query's before: nullopt when it is absent (the newest entries),
// the id when it is a whole number from 1 to 9223372036854775807 in plain digits. Anything else
// fails with code 400.
base::Result<std::optional<std::int64_t>> BeforeParameter(const web::Request& req);

// ReadEntryList reads the page of entries whose ids are below before, or the newest when before
// is nullopt.
base::Result<EntryList> ReadEntryList(orm::DatabaseEngine& db, std::optional<std::int64_t> before);

}  // namespace guestbook
