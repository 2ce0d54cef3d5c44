/*
 * Reads the whole body within the configured limit, then parses it as form fields, passing on a
 * read error.
 */
#include "web/toolkit/form_body.h"

#include "web/toolkit/request_body.h"

namespace web {

base::Result<FormValues> ReadForm(Request& req, const ToolkitOptions& options) {
  base::Result<std::string_view> body = ReadWholeBody(req, options.body_limit);
  if (!body) return std::move(body).Err();
  return FormValues::Parse(*body);
}

}  // namespace web
