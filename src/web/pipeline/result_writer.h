#pragma once

#include "web/pipeline/handler_result.h"

namespace web {

class RequestContext;

// ResultWriter writes a route handler's return values as the response: a status and a body
// when there are two values and the first is an integer, otherwise the first value as the body.
class ResultWriter {
 public:
  void Write(RequestContext& context, const HandlerResult& values) const;
};

}  // namespace web
