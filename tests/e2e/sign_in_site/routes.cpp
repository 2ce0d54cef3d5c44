// The README's sign-in recipe as a site, so that its excerpts compile and are tested end to end
// (sign_in_recipe_db_test). The pages are plain text: the forms are the test's.
#include "e2e/sign_in_site/routes.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "e2e/sign_in_site/account.h"
#include "orm/duplicate_key.h"
#include "web/passwords/password_hash.h"
#include "web/passwords/sign_in_check.h"
#include "web/steps/csrf/csrf_protection.h"
#include "web/steps/sessions/session.h"
#include "web/steps/sign_in/next_path.h"
#include "web/steps/sign_in/require_session.h"
#include "web/toolkit/form_body.h"
#include "web/toolkit/query_values.h"
#include "web/toolkit/redirect.h"
#include "web/toolkit/text_response.h"

namespace sign_in_site {
namespace {

constexpr web::ToolkitOptions kFormLimits{.body_limit = 16 * 1024};

void SignUp(web::Request& req, web::ResponseTracker& resp, web::Session& session,
            orm::DatabaseEngine& db) {
  const base::Result<web::FormValues> form = web::ReadForm(req, kFormLimits);
  if (!form) return web::WriteRequestError(resp, form.Err());
  Account account{.Name = form->Get("name").value_or("")};
  const std::string password = form->Get("password").value_or("");
  if (account.Name.empty() || password.size() < 8) {
    return web::WriteText(resp, "A name, and a password of 8 characters or more.\n", 422);
  }
  base::Result<std::string> hash = web::HashPassword(password);
  if (!hash) return web::WriteRequestError(resp, hash.Err());
  account.PasswordHash = *hash;
  base::Result<std::int64_t> id = db.Insert(account);
  if (!id && orm::IsDuplicateKey(id.Err())) {
    return web::WriteText(resp, "That name is taken.\n", 409);
  }
  if (!id) throw std::runtime_error(id.Err().message);
  session.Renew();
  session.Set("user", *id);
  web::Redirect(resp, "/notes");
}

void SignIn(web::Request& req, web::ResponseTracker& resp, web::Session& session,
            orm::DatabaseEngine& db) {
  const base::Result<web::FormValues> form = web::ReadForm(req, kFormLimits);
  if (!form) return web::WriteRequestError(resp, form.Err());
  auto found = db.Find<Account>("`name` = ?", form->Get("name").value_or(""));
  if (!found) throw std::runtime_error(found.Err().message);
  // An unknown name (no stored text) is checked all the same, so that its answer takes as long
  // as a wrong password's and does not tell which names exist.
  const web::SignInCheck check = web::CheckSignIn(
      form->Get("password").value_or(""), found->empty() ? nullptr : &found->front().PasswordHash);
  if (!check.ok) return web::WriteText(resp, "Wrong name or password.\n", 403);
  Account account = found->front();
  if (check.rehashed) {
    account.PasswordHash = *check.rehashed;
    (void)db.UpdateRows(account);
  }
  session.Renew();
  session.Set("user", account.Id);
  web::Redirect(resp, web::NextPath(form->Get("next").value_or(""), "/notes"));
}

void SignOut(web::ResponseTracker& resp, web::Session& session) {
  session.Renew();
  session.AddFlash("You are signed out.");
  web::Redirect(resp, "/");
}

// ShowSignIn stands for the sign-in form: it shows the next path the form would carry.
std::string ShowSignIn(web::Request& req) {
  return "sign in, then " + web::NextPath(web::QueryValues(req).Get("next").value_or(""), "/notes");
}

std::string ShowNotes(web::Session& session) {
  return "notes of " + std::to_string(session.Get("user")->get<std::int64_t>());
}

}  // namespace

void RegisterRoutes(server::Site& site) {
  web::RouteTable& routes = site.Routes();
  orm::DatabaseEngine& db = site.Database();
  site.App().AddMiddleware(web::CsrfProtection());
  (void)db.RegisterModel<Account>();
  routes.Register("GET", "/signin", {ShowSignIn});
  routes.Register("POST", "/signin", {SignIn});
  routes.Register("POST", "/signup", {SignUp});
  routes.Register("POST", "/signout", {SignOut});
  routes.Register("GET", "/notes", {web::RequireSession("user", "/signin"), ShowNotes});
}

}  // namespace sign_in_site
