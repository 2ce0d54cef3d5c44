/*
 * Keeps each user's notes, with an optional image per note, and serves them as pages and as JSON.
 * The routes put a session guard before the handlers, which then take the owner's id from the
 * session and use it in their queries and inserts. ListNotes feeds both the page and the JSON
 * list, and Problem applies the same text rules to the form and to the API. Images are stored in
 * the upload folder, while the table holds only their file names, through which ShowImage decides
 * who may fetch them.
 */
#include "examples/notes/notes.h"

#include <filesystem>

namespace notes {
namespace {

// Note is one user's note, with its image's generated name in the upload folder, if it has one.
struct Note {
  std::int64_t Id = 0;
  std::int64_t Owner = 0;  // the account's id
  std::string Text;
  // Empty is stored as NULL, and a unique index in MySQL allows many NULLs, so notes without an
  // image do not clash.
  std::optional<std::string> Image;

  static constexpr std::string_view kRecordName = "Note";
  static constexpr auto kFields = std::tuple{
      orm::Field{"Id", &Note::Id},
      orm::Field{"Owner", &Note::Owner, "not null index"},
      orm::Field{"Text", &Note::Text, "text not null"},
      orm::Field{"Image", &Note::Image, "unique"},
  };
};

// Dereferences without a check, so a route whose handler calls this must have the session guard
// before it.
std::int64_t SignedInUser(web::Session& session) { return *session.Get("user"); }

// Problem says what keeps text from being a note, or is empty when it can be one.
std::string Problem(std::string_view text) {
  if (text.empty()) return "Please write a note.";
  // Counts bytes, not characters: 2000 pass and 2001 are refused.
  if (text.size() > 2000) return "Please keep the note to 2000 bytes.";
  return base::IsUtf8(text) ? "" : "Please send the note as UTF-8 text.";
}

nlohmann::json NoteValues(const Note& note) {
  const nlohmann::json image = note.Image ? nlohmann::json("/images/" + *note.Image) : nullptr;
  return {{"id", note.Id}, {"text", note.Text}, {"image", image}};
}

// ListNotes reads the page of the user's notes, newest first, that ?before=ID or ?after=ID asks
// for: {"notes": [...], "before": ID or null, "after": ID or null}.
nlohmann::json ListNotes(web::Request& req, web::Session& session, orm::DatabaseEngine& db) {
  // A malformed cursor is kept in the result and turned into a refusal by OrRefuse below. With 25
  // notes the pages hold 10, 10 and 5.
  auto keyset = web::ReadKeyset(req, {.limit = 10, .order = orm::KeyOrder::kDescending});
  auto page = db.Page<Note>(web::OrRefuse(keyset), "`owner` = ?", SignedInUser(session));
  return web::PageValues(web::OrThrow(std::move(page), db), "notes", NoteValues);
}

void ShowNotes(web::Request& req, web::Session& session, orm::DatabaseEngine& db, web::Page& page) {
  nlohmann::json values = ListNotes(req, session, db);
  values["title"] = "Your notes";
  page.Render("notes", values);
}

void AddNote(web::Request& req, web::ResponseTracker& resp, web::Session& session,
             orm::DatabaseEngine& db, web::Page& page, const web::UploadFolder& uploads) {
  // Uploaded files are already in the folder when this returns, before anything is checked. The
  // limits are 4 MiB for a file and 5 MiB for the whole request, which leaves room for the text
  // and the part headers.
  const web::MultipartForm form = web::OrRefuse(web::ReadMultipartForm(
      req, uploads.Path(), {.max_file_size = 4 << 20, .max_request_size = 5 << 20}));
  // Kept untrimmed, so a refused form shows the text just as it was sent; only the note gets the
  // trimmed form.
  const std::string text = form.Get("text").value_or("");
  Note note{.Owner = SignedInUser(session), .Text = std::string(base::TrimWhitespace(text))};
  std::string error = Problem(note.Text);
  const web::UploadedFile* image = form.File("image");
  // Goes by the detected type, so HTML sent as image/png is refused. When the text is wrong too,
  // this message replaces the earlier one.
  if (image != nullptr && !web::DetectUploadType(*image).starts_with("image/")) {
    error = "The image must be a PNG, JPEG, GIF or WebP picture.";
  }
  // Keeps the accepted image alone. After an error nothing is kept, and a file under another field
  // goes in either case.
  form.RemoveFiles(error.empty() ? image : nullptr);
  if (!error.empty()) {
    page.Render("new_note", {{"title", "New note"}, {"text", text}, {"error", error}}, 422);
    return;
  }
  // Only the last part of the path is stored, which is the name that ShowImage later looks up and
  // passes to ServeUpload.
  if (image != nullptr) note.Image = std::filesystem::path(image->path).filename();
  web::OrThrow(db.Insert(note), db);
  session.AddFlash("Note saved.");
  web::Redirect(resp, "/notes");
}

void ShowImage(web::Request& req, web::ResponseTracker& resp, web::RouteParams& params,
               web::Session& session, orm::DatabaseEngine& db, web::Page& page,
               const web::UploadFolder& uploads) {
  const std::string name(params.Get("name"));
  auto owned = db.Count<Note>("`image` = ? AND `owner` = ?", name, SignedInUser(session));
  resp.Headers().Set("Cache-Control", "private");  // one user's image: no shared cache keeps it
  // The file is served only once a note of this user is known to hold the name, so a made-up name
  // stops at the count. Someone else's image and a missing one give the same 404.
  if (web::OrThrow(std::move(owned), db) == 0 ||
      !web::ServeUpload(resp, req, uploads.Path(), name)) {
    page.Render("notice", {{"title", "No such image"}}, 404);
  }
}

void ListAsJson(web::Request& req, web::ResponseTracker& resp, web::Session& session,
                orm::DatabaseEngine& db) {
  web::WriteJson(resp, ListNotes(req, session, db));
}

void AddFromJson(web::Request& req, web::ResponseTracker& resp, web::Session& session,
                 orm::DatabaseEngine& db) {
  const nlohmann::json body = web::OrRefuse(web::ReadJson(req));
  // The check comes first because value() throws on JSON that is not an object. A list such as ["a
  // note"] becomes null here and is then refused as an empty note.
  const nlohmann::json text = body.is_object() ? body.value("text", nlohmann::json()) : nullptr;
  // A view into text, which must outlive it. A number or null counts as an empty text.
  const std::string_view given = text.is_string() ? text.get<std::string_view>() : "";
  Note note{.Owner = SignedInUser(session), .Text = std::string(base::TrimWhitespace(given))};
  if (const std::string error = Problem(note.Text); !error.empty()) {
    return web::WriteJson(resp, {{"error", error}}, 422);
  }
  web::OrThrow(db.Insert(note), db);
  // The id in the answer is read from note.Id, so it relies on Insert having filled it in.
  web::WriteJson(resp, NoteValues(note), 201);
}

}  // namespace

void AddNotes(server::Site& site) {
  (void)site.Database().RegisterModel<Note>();
  // Provided to the site so that handlers can take the folder as a parameter; it has to exist
  // before the first upload, hence Make at start-up.
  const auto& uploads = site.Provide<web::UploadFolder>(site.Config().UploadDir);
  if (auto made = uploads.Make(); !made) logging::StartupFailure(made.Err().message);
  // One guard shared by the five routes. It must stand before the handler in each list, as
  // SignedInUser depends on it.
  const web::Handler signed_in = web::RequireSession("user", "/signin");
  site.Routes().Register("GET", "/notes", {signed_in, ShowNotes});
  site.Routes().Register("POST", "/notes", {signed_in, AddNote});
  site.Routes().Register("GET", "/images/:name", {signed_in, ShowImage});
  site.Routes().Register("GET", "/api/notes", {signed_in, ListAsJson});
  site.Routes().Register("POST", "/api/notes", {signed_in, AddFromJson});
}

}  // namespace notes
