/*
 * Shares one engine among requests: the step co-owns it and holds each request's provision until
 * Proceed returns.
 */
#include "middleware/db.h"

#include <utility>

namespace middleware {

web::Handler DB(std::shared_ptr<orm::DatabaseEngine> engine) {
  web::Handler step = [engine = std::move(engine)](web::RequestContext& context) {
    web::Provision provided = context.Provide(*engine);
    context.Proceed();
  };
  return step.Provides<orm::DatabaseEngine>();
}

}  // namespace middleware
