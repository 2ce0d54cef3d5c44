#include "examples/guestbook/entries_json.h"

#include <charconv>
#include <optional>
#include <string>

#include "examples/guestbook/entry_queries.h"
#include "examples/guestbook/entry_view.h"
#include "web/toolkit/json_response.h"
#include "web/toolkit/query_values.h"

namespace guestbook {
namespace {

// PageNumber reads the page parameter: 1 when it is absent, nothing when it is not a number
// from 1 to kMaxPage.
std::optional<std::int64_t> PageNumber(const web::Request& req) {
  const std::optional<std::string> text = web::QueryValues(req).Get("page");
  if (!text) return 1;
  std::int64_t page = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), page);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  if (page < 1 || page > kMaxPage) return std::nullopt;
  return page;
}

}  // namespace

void ListEntries(web::ResponseTracker& resp, web::Request& req, orm::DatabaseEngine& db) {
  const std::optional<std::int64_t> page = PageNumber(req);
  if (!page) {
    return web::WriteJson(
        resp, {{"error", "page must be a whole number from 1 to " + std::to_string(kMaxPage)}},
        400);
  }
  // One entry more than a page tells whether another page follows.
  auto entries = GuestbookEntry::Latest(db, kEntriesPerPage + 1, (*page - 1) * kEntriesPerPage);
  if (!entries) Fail(entries.Err(), db);
  const bool more = static_cast<std::int64_t>(entries->size()) > kEntriesPerPage;
  if (more) entries->pop_back();
  nlohmann::json list = nlohmann::json::array();
  for (const GuestbookEntry& entry : *entries) list.push_back(EntryValues(entry));
  web::WriteJson(resp, {{"entries", list},
                        {"page", *page},
                        {"next", more ? nlohmann::json(*page + 1) : nlohmann::json()}});
}

}  // namespace guestbook
