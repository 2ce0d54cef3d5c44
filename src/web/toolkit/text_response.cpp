#include "web/toolkit/text_response.h"

#include <string>

#include "log/standard_log.h"
#include "web/http/status_text.h"

namespace web {

void WriteText(ResponseTracker& resp, std::string_view text, int status) {
  resp.Headers().Set("Content-Type", "text/plain; charset=utf-8");
  resp.WriteStatus(status);
  resp.WriteBody(text);
}

void WriteRequestError(ResponseTracker& resp, const base::Error& error) {
  const int status = error.code >= 400 && error.code <= 599 ? error.code : 400;
  if (status < 500) return WriteText(resp, error.message + "\n", status);
  // The server's own failure: its reason (a folder's path, the system's words) is the
  // operator's, not the visitor's.
  logging::StdLog().Printf("request refused: {}", error.message);
  WriteText(resp, std::string(StatusText(status)) + "\n", status);
}

}  // namespace web
