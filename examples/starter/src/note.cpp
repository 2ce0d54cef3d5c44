/*
 * Reads the newest notes by descending id, not by CreatedAt.
 */
#include "note.h"

namespace starter {

base::Result<std::vector<Note>> Note::Latest(orm::DatabaseEngine& db, std::int64_t limit) {
  return db.Find<Note>("TRUE ORDER BY `id` DESC LIMIT ?", limit);
}

}  // namespace starter
