#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "web/steps/recovery/site_failure_page.h"
#include "web/templates/template_set.h"

namespace web {

// FailurePage is a site's own page for the 500 answer outside the development mode: the
// template name of a set, rendered with the values. A site opts in by providing one, which
// outlives the application, to the application's services:
//   static web::FailurePage failure_page(templates, "500");
//   app.Services().Provide(failure_page);
// PanicRecovery then answers a failure with the page as text/html; charset=utf-8, and with its
// plain text when the page cannot be rendered. The development mode keeps its own page.
class FailurePage final : public SiteFailurePage {
 public:
  FailurePage(const TemplateSet& templates, std::string name,
              nlohmann::json values = nlohmann::json::object());

  // Render renders the page; throws TemplateError when its template is missing or broken.
  std::string Render() const override;

 private:
  const TemplateSet& templates_;
  std::string name_;
  nlohmann::json values_;
};

}  // namespace web
