#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "orm/keyset.h"

namespace web {

// PageValues are one page of a list read with db.Page, as a page's template or a JSON answer
// shows it: {name: [values(item)...], "before": ID, "after": ID}, each cursor null when no page
// lies that way. A link passes a cursor back as "?before=ID" or "?after=ID", which ReadKeyset
// (keyset_parameters.h) reads into the keyset of that page.
template <class Record, class ItemValues>
nlohmann::json PageValues(const orm::KeysetPage<Record>& page, const std::string& name,
                          ItemValues&& values) {
  const auto cursor = [](std::optional<std::int64_t> id) {
    return id ? nlohmann::json(*id) : nlohmann::json(nullptr);
  };
  nlohmann::json items = nlohmann::json::array();
  for (const Record& item : page.items) items.push_back(values(item));
  return {{name, items}, {"before", cursor(page.before)}, {"after", cursor(page.after)}};
}

}  // namespace web
