/*
 * Looks up the entry a route names and turns database errors into a thrown failure, so callers
 * handle only an entry or nullopt.
 */
#include "examples/guestbook/entry_queries.h"

#include <charconv>
#include <cstdint>
#include <string_view>

#include "web/database/database_failure.h"

namespace guestbook {

void Fail(const base::Error& error, const orm::DatabaseEngine& db) {
  web::ThrowDatabaseFailure(error, db);
}

std::optional<GuestbookEntry> FindEntry(web::RouteParams& params, orm::DatabaseEngine& db) {
  const std::string_view text = params.Get("id");
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // Text such as "12x" or an overflowing number counts as no entry, without a query.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  auto found = db.Get<GuestbookEntry>(id);
  if (!found) Fail(found.Err(), db);
  return *found;
}

}  // namespace guestbook
