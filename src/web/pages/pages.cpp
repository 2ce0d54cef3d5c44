#include "web/pages/pages.h"

#include <memory>
#include <utility>

#include "web/pages/page.h"
#include "web/pipeline/request_context.h"
#include "web/steps/sessions/session.h"

namespace web {

Handler Pages(const TemplateSet& templates, PageDefaults defaults) {
  auto shared = std::make_shared<const PageDefaults>(std::move(defaults));
  Handler step = [&templates, shared](ResponseTracker& response, Session& session,
                                      RequestContext& context) {
    Page page(response, session, templates, *shared);
    Provision provided = context.Provide(page);
    context.Proceed();
  };
  return step.Provides<Page>();
}

}  // namespace web
