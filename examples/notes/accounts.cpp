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

// RenderForm answers with the sign-up or sign-in page (by its action), filled in with values.
void RenderForm(web::Page& page, std::string_view action, nlohmann::json values, int status) {
  values["action"] = action;
  values["title"] = action == "/signup" ? "Sign up" : "Sign in";
  page.Render("account", values, status);
}

// Welcome signs the account in, in a new session: nothing planted in the old one stays.
void Welcome(web::ResponseTracker& resp, web::Session& session, std::int64_t id,
             std::string_view next) {
  session.Renew();
  session.Set("user", id);
  web::Redirect(resp, next);
}

void SignUp(web::Request& req, web::ResponseTracker& resp, web::Session& session,
            orm::DatabaseEngine& db, web::Page& page) {
  const base::Result<web::FormValues> form = web::ReadForm(req);
  if (!form) return web::WriteRequestError(resp, form.Err());
  Account account{.Name = std::string(base::TrimWhitespace(form->Get("name").value_or("")))};
  const std::string password = form->Get("password").value_or("");
  if (account.Name.empty() || account.Name.size() > 40 || !base::IsUtf8(account.Name) ||
      password.size() < 8 || password.size() > web::kMaxPasswordBytes) {
    const char* error = "A name of up to 40 characters, a password of 8 or more.";
    return RenderForm(page, "/signup", {{"name", account.Name}, {"error", error}}, 422);
  }
  account.PasswordHash = web::HashPassword(password).Value();
  const base::Result<std::int64_t> id = db.Insert(account);
  if (id) return Welcome(resp, session, *id, "/notes");
  if (!orm::IsDuplicateKey(id.Err())) web::ThrowDatabaseFailure(id.Err(), db);
  RenderForm(page, "/signup", {{"name", account.Name}, {"error", "That name is taken."}}, 409);
}

void SignIn(web::Request& req, web::ResponseTracker& resp, web::Session& session,
            orm::DatabaseEngine& db, web::Page& page) {
  const base::Result<web::FormValues> form = web::ReadForm(req);
  if (!form) return web::WriteRequestError(resp, form.Err());
  const std::string name = form->Get("name").value_or("");
  const std::string next = web::NextPath(form->Get("next").value_or(""), "/notes");
  std::vector<Account> found = web::OrThrow(db.Find<Account>("`name` = ?", name), db);
  const web::SignInCheck check = web::CheckSignIn(form->Get("password").value_or(""),
                                                  found.empty() ? nullptr : &found[0].PasswordHash);
  if (!check.ok) {
    const nlohmann::json values = {
        {"name", name}, {"next", next}, {"error", "Wrong name or password."}};
    return RenderForm(page, "/signin", values, 403);
  }
  if (check.rehashed) (void)db.UpdateRows(Account{found[0].Id, found[0].Name, *check.rehashed});
  Welcome(resp, session, found[0].Id, next);
}

void ShowSignIn(web::Request& req, web::Page& page) {
  const std::string next = web::NextPath(web::QueryValues(req).Get("next").value_or(""), "/notes");
  RenderForm(page, "/signin", {{"next", next}}, 200);
}

void SignOut(web::ResponseTracker& resp, web::Session& session) {
  session.Renew();
  session.AddFlash("You are signed out.");
  web::Redirect(resp, "/signin");
}

}  // namespace

void AddAccounts(server::Site& site) {
  (void)site.Database().RegisterModel<Account>();
  web::RouteTable& routes = site.Routes();
  routes.Register("GET", "/signup",
                  {[](web::Page& page) { RenderForm(page, "/signup", {}, 200); }});
  routes.Register("POST", "/signup", {SignUp});
  routes.Register("GET", "/signin", {ShowSignIn});
  routes.Register("POST", "/signin", {SignIn});
  routes.Register("POST", "/signout", {SignOut});
}

}  // namespace notes
