#pragma once

#include <string>
#include <string_view>

#include "web/pipeline/response_tracker.h"

namespace guestbook {

// HtmlPage labels the response as HTML and returns the whole document: the title (plain text,
// escaped here), the guestbook's style sheet and the body, which is HTML already.
std::string HtmlPage(web::ResponseTracker& resp, std::string_view title,
                     std::string_view body_html);

}  // namespace guestbook
