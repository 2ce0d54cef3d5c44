/*
 * Turns an entry into template values and puts named content templates inside the shared layout.
 * EntryValues builds the JSON that callers hand on, RenderPage adds the layout's keys to it, and
 * RenderRefusal is RenderPage with the notice template filled in.
 */
#include "examples/guestbook/entry_view.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <ctime>

#include "web/templates/render_html.h"

namespace guestbook {

nlohmann::json EntryValues(const GuestbookEntry& entry) {
  const std::string url = fmt::format("/guestbook/entries/{}", entry.Id);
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

void RenderPage(web::ResponseTracker& resp, const SiteFiles& files, std::string_view content,
                const std::string& title, nlohmann::json values, int status) {
  // These two keys belong to the layout: a content or title already among the values is
  // overwritten, in this function's own copy.
  values["content"] = content;
  values["title"] = title;
  web::RenderHtml(resp, files.Templates(), "layout", values, status);
}

void RenderRefusal(web::ResponseTracker& resp, const SiteFiles& files, const std::string& reason,
                   int status) {
  RenderPage(resp, files, "notice", "Not signed", {{"heading", "Not signed"}, {"reason", reason}},
             status);
}

}  // namespace guestbook
