/*
 * Answers the JSON list: the query's before is checked ahead of any database read, then one page
 * is read and each entry is converted by the same EntryValues the HTML pages use.
 */
#include "examples/guestbook/entries_json.h"

#include <cstdint>
#include <optional>

#include "examples/guestbook/entry_list.h"
#include "examples/guestbook/entry_queries.h"
#include "examples/guestbook/entry_view.h"
#include "web/toolkit/json_response.h"

namespace guestbook {

void ListEntries(web::ResponseTracker& resp, web::Request& req, orm::DatabaseEngine& db) {
  const base::Result<std::optional<std::int64_t>> before = BeforeParameter(req);
  if (!before) return web::WriteJson(resp, {{"error", before.Err().message}}, 400);
  auto list = ReadEntryList(db, *before);
  // Fail never returns, so list holds a page from here on.
  if (!list) Fail(list.Err(), db);
  nlohmann::json entries = nlohmann::json::array();
  for (const GuestbookEntry& entry : list->items) entries.push_back(EntryValues(entry));
  web::WriteJson(resp, {{"entries", entries},
                        {"next", list->before ? nlohmann::json(*list->before) : nlohmann::json()}});
}

}  // namespace guestbook
