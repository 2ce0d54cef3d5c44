#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace web {

// FormField is one name and value of a form or query, both decoded.
struct FormField {
  std::string name;
  std::string value;
};

// FormValues are the fields of an application/x-www-form-urlencoded text: a query string or a
// form body, in the order sent, repeated names included.
class FormValues {
 public:
  using const_iterator = std::vector<FormField>::const_iterator;

  // Parse decodes the text as browsers do (WHATWG URL, "application/x-www-form-urlencoded
  // parsing"): fields split at "&", empty ones skipped; the name ends at the first "="; "+" is
  // a blank and %XX a byte. A "%" not followed by two hexadecimal digits stays as it is, and
  // bytes are kept as sent, UTF-8 or not: checking the text is the caller's choice.
  static FormValues Parse(std::string_view encoded);

  // Get returns the first value of the field, or nullopt when there is none.
  std::optional<std::string> Get(std::string_view name) const;
  // All returns every value of the field, in order.
  std::vector<std::string> All(std::string_view name) const;
  // Has reports whether the field is present, with a value or without.
  bool Has(std::string_view name) const { return Find(name) != fields_.end(); }

  std::size_t Size() const { return fields_.size(); }
  bool Empty() const { return fields_.empty(); }
  const_iterator begin() const { return fields_.begin(); }
  const_iterator end() const { return fields_.end(); }

 private:
  const_iterator Find(std::string_view name) const;

  std::vector<FormField> fields_;
};

}  // namespace web
