/*
 * Answers the site's page requests, drawing the home page through one shared path for both a plain
 * visit and a refused note. A sent note is read, trimmed and checked before anything is stored;
 * only a stored one leads to a flash message and a redirect. Database results pass through
 * web::OrThrow.
 */
#include "pages.h"

#include <ctime>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "note.h"
#include "web/database/database_failure.h"
#include "web/toolkit/form_body.h"
#include "web/toolkit/redirect.h"

namespace starter {
namespace {

constexpr std::size_t kMaxText = 1000;  // bytes
constexpr std::int64_t kNotesShown = 20;

// RenderHome answers with the home page; form holds the form's values (text, errors).
void RenderHome(web::Page& page, orm::DatabaseEngine& db, nlohmann::json form, int status) {
  nlohmann::json notes = nlohmann::json::array();
  for (const Note& note : web::OrThrow(Note::Latest(db, kNotesShown), db)) {
    notes.push_back({{"id", note.Id}, {"text", note.Text}});
  }
  form["title"] = "Notes";
  form["notes"] = notes;
  form["max_text"] = kMaxText;
  page.Render("home", form, status);
}

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Blank text ends here, since substr with npos as its start would throw.
  if (first == std::string_view::npos) return {};
  // For " hi " first is 1 and the last kept index is 2, so the length is 2 - 1 + 1 = 2.
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

}  // namespace

void ShowHome(web::Page& page, orm::DatabaseEngine& db) {
  RenderHome(page, db, nlohmann::json::object(), 200);
}

void AddNote(web::ResponseTracker& resp, web::Request& req, web::Session& session,
             orm::DatabaseEngine& db, web::Page& page) {
  const base::Result<web::FormValues> form = web::ReadForm(req);
  if (!form) {
    page.Render("notice", {{"title", "Not saved"}, {"reason", form.Err().message}},
                form.Err().code);
    return;
  }
  Note note;
  // A missing field counts as empty text and is refused below.
  note.Text = Trimmed(form->Get("text").value_or(""));
  note.CreatedAt = std::time(nullptr);
  std::string problem;
  // Each later check overwrites problem, so 1001 bytes of invalid UTF-8 get the UTF-8 message, not
  // the length one.
  if (note.Text.empty()) problem = "Please write a note.";
  if (note.Text.size() > kMaxText) problem = "Please keep the note shorter.";
  if (!base::IsUtf8(note.Text)) problem = "Please send the note as UTF-8 text.";
  if (!problem.empty()) {
    return RenderHome(
        page, db,
        {{"text", form->Get("text").value_or("")}, {"errors", nlohmann::json::array({problem})}},
        422);
  }
  web::OrThrow(db.Insert(note), db);
  session.AddFlash("Note saved.");
  web::Redirect(resp, "/");
}

void ShowNotFound(web::Page& page) {
  page.Render("notice", {{"title", "No such page"}, {"reason", "Nothing is here."}}, 404);
}

}  // namespace starter
