/*
 * Copies a JSON tree into the tree the template library renders, calling itself for each member of
 * an object and each element of an array.
 */
#include "web/templates/template_data.h"

namespace web {

kainjow::mustache::data TemplateData(const nlohmann::json& value) {
  using kainjow::mustache::data;
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      data object(data::type::object);
      for (const auto& [key, item] : value.items()) object.set(key, TemplateData(item));
      return object;
    }
    case nlohmann::json::value_t::array: {
      data list(data::type::list);
      for (const auto& item : value) list.push_back(TemplateData(item));
      return list;
    }
    case nlohmann::json::value_t::string:
      return data(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::boolean:
      return data(value.get<bool>());
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      return data(false);
    // Numbers become text here, so 1.5 renders as "1.5", and 0 is the string "0" rather than
    // false.
    default:
      return data(value.dump());
  }
}

}  // namespace web
