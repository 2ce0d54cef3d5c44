/*
 * Turns a handler's returned values into tracker writes, with the status ahead of the body.
 */
#include "web/pipeline/result_writer.h"

#include "web/pipeline/request_context.h"

namespace web {

void ResultWriter::Write(RequestContext& context, const HandlerResult& values) const {
  if (values.Empty()) return;
  ResponseTracker& response = context.LookupOrThrow<ResponseTracker>();
  const ResultValue* body = &values[0];
  // Returning 201 and "ok" sends status 201, then "ok"; "ok" alone leaves the status to WriteBody,
  // which sends 200.
  if (values.Size() >= 2 && std::holds_alternative<std::int64_t>(values[0])) {
    response.WriteStatus(static_cast<int>(std::get<std::int64_t>(values[0])));
    body = &values[1];
  }
  if (const auto* text = std::get_if<std::string>(body)) {
    response.WriteBody(*text);
  } else if (const auto* view = std::get_if<std::string_view>(body)) {
    response.WriteBody(*view);
  }
}

}  // namespace web
