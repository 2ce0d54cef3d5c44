#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "web/pages/page_defaults.h"
#include "web/pipeline/response_tracker.h"
#include "web/steps/sessions/session.h"
#include "web/templates/template_set.h"

namespace web {

// Page is one request's way to answer with an HTML page, offered to the handlers that declare
// web::Page& by the step web::Pages adds. Every template it renders sees, besides the page's
// own values: "flashes", the session's flash messages (taken out of it, so shown once),
// "csrf_token", the session's token for forms, and "site", the site-wide values of the
// PageDefaults. A page value of the same top-level name wins over any of them.
class Page final {
 public:
  // The response, the session, the templates and the defaults must outlive the page.
  Page(ResponseTracker& response, Session& session, const TemplateSet& templates,
       const PageDefaults& defaults);

  // Render renders the template name (inside the defaults' layout, if any, as "content") with
  // the values and writes it with the status as text/html; charset=utf-8. Throws TemplateError
  // when a template is missing or broken, leaving the response unwritten.
  WriteResult Render(std::string_view name, const nlohmann::json& values = nlohmann::json::object(),
                     int status = 200);

  // Values are the values Render gives the templates: the flashes (taken out of the session),
  // the CSRF token and the site's values, with the page's own values over them.
  nlohmann::json Values(const nlohmann::json& values);

 private:
  ResponseTracker& response_;
  Session& session_;
  const TemplateSet& templates_;
  const PageDefaults& defaults_;
};

}  // namespace web
