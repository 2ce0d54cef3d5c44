#include "examples/guestbook/guestbook_entry.h"

namespace guestbook {

base::Result<std::int64_t> GuestbookEntry::Insert(orm::DatabaseEngine& db) {
  return db.Insert(*this);
}

}  // namespace guestbook
