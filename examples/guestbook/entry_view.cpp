/*
 * Builds the one set of values that the templates and the JSON list share for an entry, and
 * renders the notice for a refused signing.
 */
#include "examples/guestbook/entry_view.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <ctime>

namespace guestbook {

nlohmann::json EntryValues(const GuestbookEntry& entry) {
  const std::string url = fmt::format("/guestbook/entries/{}", entry.Id);
  // CreatedAt 0 would read "1970-01-01 00:00 UTC". Picture's stored file name stays out: only the
  // address of its route is given.
  return {
      {"id", entry.Id},
      {"author", entry.Author},
      {"message", entry.Message},
      {"created_at", entry.CreatedAt},
      {"created", fmt::format("{:%Y-%m-%d %H:%M} UTC",
                              fmt::gmtime(static_cast<std::time_t>(entry.CreatedAt)))},
      {"url", url},
      {"picture", entry.Picture ? nlohmann::json(url + "/picture") : nlohmann::json()},
  };
}

void RenderRefusal(web::Page& page, const std::string& reason, int status) {
  page.Render("notice", {{"title", "Not signed"}, {"reason", reason}}, status);
}

}  // namespace guestbook
