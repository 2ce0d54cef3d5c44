#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "examples/guestbook/guestbook_entry.h"
#include "examples/guestbook/site_files.h"
#include "web/pipeline/response_tracker.h"

namespace guestbook {

// EntryValues are an entry as the templates and the JSON list show it: id, author, message,
// created_at (Unix seconds), created (as text), url, and picture, its address or null.
nlohmann::json EntryValues(const GuestbookEntry& entry);

// RenderPage answers with the layout around the template content, under the title (plain text);
// values are the content's own.
void RenderPage(web::ResponseTracker& resp, const SiteFiles& files, std::string_view content,
                const std::string& title, nlohmann::json values = nlohmann::json::object(),
                int status = 200);

// RenderRefusal answers with status and a page saying the entry was not signed, and why.
void RenderRefusal(web::ResponseTracker& resp, const SiteFiles& files, const std::string& reason,
                   int status);

}  // namespace guestbook
