#pragma once

#include <kainjow/mustache.hpp>
#include <nlohmann/json.hpp>

namespace web {

// TemplateData converts JSON values to the values a template renders: objects and arrays as
// they are, strings as text, numbers as JSON writes them, true and false as themselves, and
// null as false, so that a section over it is skipped and a variable shows nothing.
kainjow::mustache::data TemplateData(const nlohmann::json& value);

}  // namespace web
