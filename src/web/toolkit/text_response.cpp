/*
 * Writes plain-text replies, setting the header before status and body; an error code outside 400
 * to 599, such as 302, becomes 400.
 */
#include "web/toolkit/text_response.h"

#include <string>

namespace web {

void WriteText(ResponseTracker& resp, std::string_view text, int status) {
  resp.Headers().Set("Content-Type", "text/plain; charset=utf-8");
  resp.WriteStatus(status);
  resp.WriteBody(text);
}

void WriteRequestError(ResponseTracker& resp, const base::Error& error) {
  const int status = error.code >= 400 && error.code <= 599 ? error.code : 400;
  WriteText(resp, error.message + "\n", status);
}

}  // namespace web
