/*
 * Stores and lists signatures through the engine, mapped by kFields.
 */
#include "examples/guestbook/guestbook_entry.h"

namespace guestbook {

base::Result<std::int64_t> GuestbookEntry::Insert(orm::DatabaseEngine& db) {
  return db.Insert(*this);
}

base::Result<std::vector<GuestbookEntry>> GuestbookEntry::Latest(orm::DatabaseEngine& db,
                                                                 std::int64_t limit,
                                                                 std::int64_t skip) {
  // TRUE keeps every row, so only order and paging choose: limit 20 with skip 20 gives the 21st to
  // 40th newest.
  return db.Find<GuestbookEntry>("TRUE ORDER BY `id` DESC LIMIT ? OFFSET ?", limit, skip);
}

}  // namespace guestbook
