/*
 * Keyset paging shared by the HTML guestbook and the JSON list: one function validates the cursor
 * from the query, the other reads the page below it.
 */
#include "examples/guestbook/entry_list.h"

#include <charconv>
#include <string>
#include <system_error>

#include "web/toolkit/query_values.h"

namespace guestbook {

base::Result<std::optional<std::int64_t>> BeforeParameter(const web::Request& req) {
  const std::optional<std::string> text = web::QueryValues(req).Get("before");
  if (!text) return std::optional<std::int64_t>();
  std::int64_t id = 0;
  // from_chars takes no "+" and no blanks, and fails beyond the range of the id column.
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), id);
  // The end check refuses leftovers: "12x" parses as 12 but stops at the x. An empty value fails
  // with an error code, while 0 and -5 parse and fail the range test.
  if (error != std::errc() || end != text->data() + text->size() || id < 1) {
    return base::Error{"before must be an entry id: a whole number from 1", 400};
  }
  return std::optional<std::int64_t>(id);
}

base::Result<EntryList> ReadEntryList(orm::DatabaseEngine& db, std::optional<std::int64_t> before) {
  return db.Page<GuestbookEntry>(
      orm::Keyset{.before = before, .limit = kEntriesPerPage, .order = orm::KeyOrder::kDescending});
}

}  // namespace guestbook
