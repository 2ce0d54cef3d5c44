#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "web/http/media_type.h"
#include "web/pipeline/response_tracker.h"
#include "web/templates/template_set.h"

namespace web {

// RenderHtml renders the template name with the values and writes it as the response with the
// status and Content-Type: text/html; charset=utf-8. The template is rendered before anything is
// written, so that a TemplateError it throws still leaves the response to the recovery step.
WriteResult RenderHtml(ResponseTracker& response, const TemplateSet& templates,
                       std::string_view name, const nlohmann::json& values, int status = 200);

}  // namespace web
