#include "examples/guestbook/guestbook_entry.h"

namespace guestbook {

base::Result<std::int64_t> GuestbookEntry::Insert(orm::DatabaseEngine& db) {
  // In a transaction of its own, so that a write a cluster refuses for a certification conflict
  // (or a deadlock) is made again: nothing of a refused one was kept.
  return db.InTransaction([this](orm::Transaction& tx) { return tx.Insert(*this); });
}

}  // namespace guestbook
