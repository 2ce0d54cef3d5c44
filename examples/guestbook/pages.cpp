#include "examples/guestbook/pages.h"

#include <fmt/format.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/utf8.h"
#include "examples/guestbook/entry_list.h"
#include "examples/guestbook/entry_queries.h"
#include "examples/guestbook/entry_view.h"
#include "examples/guestbook/guestbook_entry.h"
#include "examples/guestbook/picture.h"
#include "examples/guestbook/sign_form.h"
#include "log/standard_log.h"
#include "web/toolkit/redirect.h"

namespace guestbook {
namespace {

// The longest name and message accepted, in bytes; the name also travels in the session cookie.
constexpr std::size_t kMaxAuthor = 80;
constexpr std::size_t kMaxMessage = 2000;

// A text of blanks alone comes out empty, which is how Problem catches it. For " a b " first is 1
// and the last is 3, so 3 - 1 + 1 = 3 bytes are kept.
std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// Text shows a session value as text: a string as it is, anything else as JSON.
std::string Text(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// Problems lists what keeps the entry from being stored; it is empty when the entry can be.
std::vector<std::string> Problems(const GuestbookEntry& entry) {
  std::vector<std::string> problems;
  if (entry.Author.empty()) problems.push_back("Please sign with your name.");
  if (entry.Message.empty()) problems.push_back("Please write a message.");
  if (entry.Author.size() > kMaxAuthor) {
    problems.push_back(fmt::format("Please keep your name to {} characters.", kMaxAuthor));
  }
  if (entry.Message.size() > kMaxMessage) {
    problems.push_back(fmt::format("Please keep your message to {} characters.", kMaxMessage));
  }
  return problems;
}

// Discard removes an uploaded picture that is not kept.
void Discard(const std::optional<web::UploadedFile>& picture) {
  // With an error_code, remove reports a failure here instead of throwing, so it cannot change the
  // answer.
  std::error_code ignored;
  if (picture) std::filesystem::remove(picture->path, ignored);
}

// RenderGuestbook answers with the guestbook page: the form with the given values (author,
// message and errors) and the page of entries below before.
void RenderGuestbook(web::Page& page, orm::DatabaseEngine& db, std::optional<std::int64_t> before,
                     const nlohmann::json& form, int status) {
  auto list = ReadEntryList(db, before);
  if (!list) Fail(list.Err(), db);
  nlohmann::json values = {
      {"title", "Guestbook"},
      {"entries", nlohmann::json::array()},
      {"max_author", kMaxAuthor},
      {"max_message", kMaxMessage},
      {"newer", before.has_value()},
      {"older", list->before ? nlohmann::json(*list->before) : nlohmann::json()},
  };
  values.update(form);
  for (const GuestbookEntry& entry : list->items) values["entries"].push_back(EntryValues(entry));
  page.Render("guestbook", values, status);
}

}  // namespace

void GoToGuestbook(web::ResponseTracker& resp) { web::Redirect(resp, "/guestbook"); }

void ShowGuestbook(web::Request& req, web::Session& session, orm::DatabaseEngine& db,
                   web::Page& page) {
  const base::Result<std::optional<std::int64_t>> before = BeforeParameter(req);
  if (!before) {
    page.Render("notice",
                {{"title", "No such page"},
                 {"reason", "Older entries are asked for by an entry's number."}},
                400);
    return;
  }
  RenderGuestbook(page, db, *before, {{"author", Text(session.Get("author").value_or(""))}}, 200);
}

void SignGuestbook(web::ResponseTracker& resp, web::Request& req, web::Session& session,
                   orm::DatabaseEngine& db, const SiteFiles& files, web::Page& page) {
  base::Result<SignForm> form = ReadSignForm(req, files.UploadDir());
  if (!form && form.Err().code == 500) {
    // The folder and the system's reason are for the operator; the visitor can only retry.
    logging::StdLog().Printf("guestbook: picture not stored: {}", form.Err().message);
    return RenderRefusal(page, "The picture could not be stored. Please try again later.", 500);
  }
  if (!form) return RenderRefusal(page, form.Err().message, form.Err().code);
  if (!base::IsUtf8(form->author) || !base::IsUtf8(form->message)) {
    Discard(form->picture);
    return RenderRefusal(page,
                         "The name or the message is not valid UTF-8 text. Please send the form "
                         "from a page in UTF-8.",
                         400);
  }
  GuestbookEntry entry;
  entry.Author = Trimmed(form->author);
  entry.Message = Trimmed(form->message);
  entry.CreatedAt = std::time(nullptr);
  const std::vector<std::string> problems =
      form->complete ? Problems(entry)
                     : std::vector<std::string>{"Please keep your message shorter."};
  if (!problems.empty()) {
    // The form comes back as the visitor filled it in, but for the picture, which browsers
    // never fill in again.
    Discard(form->picture);
    return RenderGuestbook(
        page, db, std::nullopt,
        {{"author", form->author}, {"message", form->message}, {"errors", problems}}, 422);
  }
  if (form->picture) {
    base::Result<std::string> kept = KeepPicture(*form->picture);
    if (!kept) return RenderRefusal(page, kept.Err().message, kept.Err().code);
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

void ShowEntry(web::RouteParams& params, orm::DatabaseEngine& db, web::Page& page) {
  const std::optional<GuestbookEntry> entry = FindEntry(params, db);
  if (!entry) {
    page.Render("notice", {{"title", "No such entry"}}, 404);
    return;
  }
  page.Render("entry_page",
              {{"title", "Entry by " + entry->Author}, {"entry", EntryValues(*entry)}});
}

void ShowNotFound(web::Page& page) { page.Render("notice", {{"title", "No such page"}}, 404); }

}  // namespace guestbook
