/*
 * Renders a page into memory first, then sends it through the response tracker: content type,
 * status and body, in that order.
 */
#include "web/templates/render_html.h"

#include <string>

namespace web {

WriteResult RenderHtml(ResponseTracker& response, const TemplateSet& templates,
                       std::string_view name, const nlohmann::json& values, int status) {
  std::string page = templates.Render(name, values);
  response.Headers().Set("Content-Type", kHtmlContentType);
  response.WriteStatus(status);
  return response.WriteBody(page);
}

}  // namespace web
