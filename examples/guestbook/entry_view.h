#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "examples/guestbook/guestbook_entry.h"
#include "web/pages/page.h"

namespace guestbook {

// EntryValues are an entry as the templates and the JSON list show it: id, author, message,
// created_at (Unix seconds), created (as text), url, and picture, its address or null.
nlohmann::json EntryValues(const GuestbookEntry& entry);

// RenderRefusal answers with status and a page saying the entry was not signed, and why.
void RenderRefusal(web::Page& page, const std::string& reason, int status);

}  // namespace guestbook
