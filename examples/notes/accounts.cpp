/*
 * Serves sign-up, sign-in and sign-out over a table of accounts. Sign-up checks the form, hashes
 * the password and inserts the account; sign-in finds the account by name and checks the password
 * against its hash. Both end in Welcome, which puts the account's id under "user" in a renewed
 * session, the key that the notes' routes require and read. A refused form goes through RenderForm
 * instead, which shows it again with a message and a status.
 */
#include "examples/notes/notes.h"

namespace notes {
namespace {

// Account is one user: a unique name (the index refuses a taken one) and the password's hash.
struct Account {
  std::int64_t Id = 0;
  std::string Name;
  std::string PasswordHash;

  static constexpr std::string_view kRecordName = "Account";
  static constexpr auto kFields = std::tuple{
      orm::Field{"Id", &Account::Id},
      orm::Field{"Name", &Account::Name, "not null unique"},
      orm::Field{"PasswordHash", &Account::PasswordHash, "not null"},
  };
};

// RenderForm answers with the sign-up or sign-in page, with the form's (or query's) name and next.
void RenderForm(web::Page& page, std::string_view action, const web::FormValues& form,
                const char* error, int status) {
  // The password is not among the values, so a refused form comes back without it. A null error
  // becomes JSON null rather than an empty text.
  page.Render("account",
              {{"title", action == "/signup" ? "Sign up" : "Sign in"},
               {"name", form.Get("name").value_or("")},
               {"next", form.Get("next").value_or("")},
               {"error", error != nullptr ? nlohmann::json(error) : nlohmann::json()}},
              status);
}

// Welcome signs the account in, in a new session: nothing planted in the old one stays.
void Welcome(web::ResponseTracker& resp, web::Session& session, std::int64_t id,
             const web::FormValues& form) {
  // Comes before Set, so the id is stored in the new session.
  session.Renew();
  session.Set("user", id);
  web::Redirect(resp, web::NextPath(form.Get("next").value_or(""), "/notes"));
}

void SignUp(web::Request& req, web::ResponseTracker& resp, web::Session& session,
            orm::DatabaseEngine& db, web::Page& page) {
  const web::FormValues form = web::OrRefuse(web::ReadForm(req));
  Account account{.Name = std::string(base::TrimWhitespace(form.Get("name").value_or("")))};
  const std::string password = form.Get("password").value_or("");
  // Checked before hashing, so a refused form costs no hash. The name is already trimmed here, the
  // password is taken as typed.
  if (account.Name.empty() || account.Name.size() > 40 || !base::IsUtf8(account.Name) ||
      password.size() < 8 || password.size() > web::kMaxPasswordBytes) {
    return RenderForm(page, "/signup", form,
                      "A name of up to 40 characters, a password of 8 or more.", 422);
  }
  account.PasswordHash = web::OrRefuse(web::HashPassword(password));
  // Inserts without first looking for the name: of two sign-ups at once for one name, the unique
  // index lets only one through.
  const base::Result<std::int64_t> id = db.Insert(account);
  if (id) return Welcome(resp, session, *id, form);
  // Only a duplicate key goes on to the 409 below; other failures are thrown as database failures.
  if (!orm::IsDuplicateKey(id.Err())) web::ThrowDatabaseFailure(id.Err(), db);
  RenderForm(page, "/signup", form, "That name is taken.", 409);
}

void SignIn(web::Request& req, web::ResponseTracker& resp, web::Session& session,
            orm::DatabaseEngine& db, web::Page& page) {
  const web::FormValues form = web::OrRefuse(web::ReadForm(req));
  auto found = web::OrThrow(db.Find<Account>("`name` = ?", form.Get("name").value_or("")), db);
  // An unknown name is checked with a null hash and gets the same answer as a wrong password, so
  // the page does not tell which names exist. Reading found[0] further down relies on the check
  // failing for a null hash.
  const web::SignInCheck check = web::CheckSignIn(form.Get("password").value_or(""),
                                                  found.empty() ? nullptr : &found[0].PasswordHash);
  if (!check.ok) return RenderForm(page, "/signin", form, "Wrong name or password.", 403);
  // The result is dropped on purpose: if the new hash cannot be stored, the old one stays and the
  // sign-in still succeeds.
  if (check.rehashed) (void)db.UpdateRows(Account{found[0].Id, found[0].Name, *check.rehashed});
  Welcome(resp, session, found[0].Id, form);
}

// Serves both GET routes; the request's path picks the title, and the query supplies next when the
// guard has sent the visitor here.
void ShowForm(web::Request& req, web::Page& page) {
  RenderForm(page, req.path, web::QueryValues(req), nullptr, 200);
}

void SignOut(web::ResponseTracker& resp, web::Session& session) {
  session.Renew();
  // Added after Renew, so that the message is in the session that the sign-in page will read.
  session.AddFlash("You are signed out.");
  web::Redirect(resp, "/signin");
}

}  // namespace

void AddAccounts(server::Site& site) {
  (void)site.Database().RegisterModel<Account>();
  site.Routes().Register("GET", "/signup", {ShowForm});
  site.Routes().Register("POST", "/signup", {SignUp});
  site.Routes().Register("GET", "/signin", {ShowForm});
  site.Routes().Register("POST", "/signin", {SignIn});
  site.Routes().Register("POST", "/signout", {SignOut});
}

}  // namespace notes
