/*
 * Builds the values for an HTML page from the session, the site defaults and the caller's JSON,
 * then passes them to RenderHtml. Render gets them through Values and renders either the named
 * template or the layout.
 */
#include "web/pages/page.h"

#include <stdexcept>
#include <string>

#include "web/steps/csrf/csrf_token.h"
#include "web/templates/render_html.h"

namespace web {

Page::Page(ResponseTracker& response, Session& session, const TemplateSet& templates,
           const PageDefaults& defaults)
    : response_(response), session_(session), templates_(templates), defaults_(defaults) {}

WriteResult Page::Render(std::string_view name, const nlohmann::json& values, int status) {
  nlohmann::json merged = Values(values);
  if (defaults_.layout.empty()) return RenderHtml(response_, templates_, name, merged, status);
  // Set after the merge, so with a layout the template name replaces a page value called
  // "content".
  merged["content"] = std::string(name);
  return RenderHtml(response_, templates_, defaults_.layout, merged, status);
}

nlohmann::json Page::Values(const nlohmann::json& values) {
  // Null counts as no values. Checking before the session is touched means a throw leaves its
  // flashes in place.
  if (!values.is_null() && !values.is_object()) {
    throw std::invalid_argument("page values are a JSON object, not " +
                                std::string(values.type_name()));
  }
  // Asked for first, so that a session without flashes is not marked changed (and sent again).
  nlohmann::json flashes = nlohmann::json::array();
  if (session_.Get(Session::kFlashKey)) flashes = *session_.Flashes();
  nlohmann::json merged = {
      {"flashes", std::move(flashes)},
      {"csrf_token", CsrfToken(session_)},
      {"site", defaults_.site},
  };
  // The update replaces whole top-level entries: a page's own "site" hides every default site
  // value.
  if (values.is_object()) merged.update(values);
  return merged;
}

}  // namespace web
