#pragma once

#include "web/pages/page_defaults.h"
#include "web/pipeline/handler.h"
#include "web/templates/template_set.h"

namespace web {

// Pages returns the step that offers each request a web::Page over the templates (which must
// outlive the step) with the defaults. A site adds it once, after the sessions step:
//   site.App().AddMiddleware(web::Pages(templates, {.layout = "layout", .site = {...}}));
Handler Pages(const TemplateSet& templates, PageDefaults defaults = {});

}  // namespace web
