#pragma once

#include <string>

#include "web/pipeline/service_registry.h"

namespace web {

// SiteFailurePage renders a site's own page for the failure answers outside the development
// mode: the 500 of PanicRecovery and the 503 of a ServiceUnavailable. A site gives one to the
// application's services when it assembles its chain; any type that implements it is found
// there, such as the template-made FailurePage (web/templates/failure_page.h). The recovery step
// knows the page only by this interface, so it needs nothing of how pages are made.
class SiteFailurePage : public Role {
 public:
  // Render gives the page's HTML; whatever it throws makes the answer the plain text.
  virtual std::string Render() const = 0;
};

}  // namespace web
