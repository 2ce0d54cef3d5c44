/*
 * Builds the 503 answer in order, headers, then status, then body; whether an HTML page is given
 * decides both the content type and the text.
 */
#include "web/steps/recovery/service_unavailable.h"

#include <string>

#include "web/http/media_type.h"

namespace web {

void AnswerUnavailable(ResponseTracker& response, std::optional<std::string_view> html_page) {
  response.Headers().Set("Content-Type",
                         html_page ? kHtmlContentType : "text/plain; charset=utf-8");
  response.Headers().Set("Retry-After", std::to_string(kRetryAfterSeconds));
  response.WriteStatus(503);
  response.WriteBody(html_page.value_or("503 Service Unavailable"));
}

}  // namespace web
