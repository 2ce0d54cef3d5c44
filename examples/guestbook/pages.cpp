#include "examples/guestbook/pages.h"

#include <fmt/format.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/utf8.h"
#include "examples/guestbook/entries_json.h"
#include "examples/guestbook/entry_queries.h"
#include "examples/guestbook/entry_view.h"
#include "examples/guestbook/guestbook_entry.h"
#include "examples/guestbook/picture.h"
#include "examples/guestbook/sign_form.h"
#include "web/steps/csrf/csrf_token.h"
#include "web/toolkit/redirect.h"

namespace guestbook {
namespace {

// The longest name and message accepted, in bytes; the name also travels in the session cookie.
constexpr std::size_t kMaxAuthor = 80;
constexpr std::size_t kMaxMessage = 2000;

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// Text shows a session value as text: a string as it is, anything else as JSON.
std::string Text(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// Problem says why the entry cannot be stored, or nullopt when it can.
std::optional<std::string> Problem(const GuestbookEntry& entry) {
  if (entry.Author.empty()) return "Please sign with your name.";
  if (entry.Message.empty()) return "Please write a message.";
  if (entry.Author.size() > kMaxAuthor) {
    return fmt::format("Please keep your name to {} characters.", kMaxAuthor);
  }
  if (entry.Message.size() > kMaxMessage) {
    return fmt::format("Please keep your message to {} characters.", kMaxMessage);
  }
  return std::nullopt;
}

// Discard removes an uploaded picture that is not kept.
void Discard(const std::optional<web::UploadedFile>& picture) {
  std::error_code ignored;
  if (picture) std::filesystem::remove(picture->path, ignored);
}

}  // namespace

void GoToGuestbook(web::ResponseTracker& resp) { web::Redirect(resp, "/guestbook"); }

void ShowGuestbook(web::ResponseTracker& resp, web::Session& session, orm::DatabaseEngine& db,
                   const SiteFiles& files) {
  auto entries = GuestbookEntry::Latest(db, kEntriesPerPage);
  if (!entries) Fail(entries.Err(), db);
  nlohmann::json values = {
      {"flashes", nlohmann::json::array()},
      {"entries", nlohmann::json::array()},
      {"author", Text(session.Get("author").value_or(""))},
      {"csrf_token", web::CsrfToken(session)},
      {"max_author", kMaxAuthor},
      {"max_message", kMaxMessage},
  };
  if (auto flashes = session.Flashes()) {
    for (const nlohmann::json& flash : *flashes) values["flashes"].push_back(Text(flash));
  }
  for (const GuestbookEntry& entry : *entries) values["entries"].push_back(EntryValues(entry));
  RenderPage(resp, files, "guestbook", "Guestbook", values);
}

void SignGuestbook(web::ResponseTracker& resp, web::Request& req, web::Session& session,
                   orm::DatabaseEngine& db, const SiteFiles& files) {
  base::Result<SignForm> form = ReadSignForm(req, files.UploadDir());
  if (!form) return RenderRefusal(resp, files, form.Err().message, form.Err().code);
  if (!base::IsUtf8(form->author) || !base::IsUtf8(form->message)) {
    Discard(form->picture);
    return RenderRefusal(resp, files,
                         "The name or the message is not valid UTF-8 text. Please send the form "
                         "from a page in UTF-8.",
                         400);
  }
  GuestbookEntry entry;
  entry.Author = Trimmed(form->author);
  entry.Message = Trimmed(form->message);
  entry.CreatedAt = std::time(nullptr);
  std::optional<std::string> problem =
      form->complete ? Problem(entry) : "Please keep your message shorter.";
  if (problem) {
    Discard(form->picture);
    session.AddFlash(*problem);
    return web::Redirect(resp, "/guestbook");
  }
  if (form->picture) {
    base::Result<std::string> kept = KeepPicture(*form->picture);
    if (!kept) return RenderRefusal(resp, files, kept.Err().message, kept.Err().code);
    entry.Picture = *kept;
  }
  if (auto inserted = entry.Insert(db); !inserted) {
    Discard(form->picture);
    Fail(inserted.Err(), db);
  }
  session.Set("author", entry.Author);
  session.AddFlash("Thank you for signing, " + entry.Author + ".");
  web::Redirect(resp, "/guestbook");
}

void ShowEntry(web::ResponseTracker& resp, web::RouteParams& params, orm::DatabaseEngine& db,
               const SiteFiles& files) {
  const std::optional<GuestbookEntry> entry = FindEntry(params, db);
  if (!entry) {
    return RenderPage(resp, files, "notice", "No such entry", {{"heading", "No such entry"}}, 404);
  }
  RenderPage(resp, files, "entry_page", "Entry by " + entry->Author,
             {{"entry", EntryValues(*entry)}});
}

void ShowNotFound(web::ResponseTracker& resp, const SiteFiles& files) {
  RenderPage(resp, files, "notice", "No such page", {{"heading", "No such page"}}, 404);
}

}  // namespace guestbook
