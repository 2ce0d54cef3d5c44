#include "examples/guestbook/guestbook_entry.h"

namespace guestbook {

base::Result<std::int64_t> GuestbookEntry::Insert(orm::DatabaseEngine& db) {
  return db.Insert(*this);
}

base::Result<std::vector<GuestbookEntry>> GuestbookEntry::Latest(
    orm::DatabaseEngine& db, std::int64_t limit, std::optional<std::int64_t> before) {
  if (!before) return db.Find<GuestbookEntry>("TRUE ORDER BY `id` DESC LIMIT ?", limit);
  // The primary key is read from before downwards: the same few rows on every page.
  return db.Find<GuestbookEntry>("`id` < ? ORDER BY `id` DESC LIMIT ?", *before, limit);
}

}  // namespace guestbook
