#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orm {

// Rows is the result set of a query: the column names and, for each row, each column's value
// as text, or nullopt for NULL.
struct Rows {
  std::vector<std::string> columns;
  std::vector<std::vector<std::optional<std::string>>> rows;

  friend bool operator==(const Rows&, const Rows&) = default;
};

}  // namespace orm
