#pragma once

#include <map>
#include <string>
#include <string_view>

namespace guestbook {

// FormValues are the fields of an HTML form sent as application/x-www-form-urlencoded.
class FormValues {
 public:
  // Parse decodes a form body ("+" is a blank, %XX a byte, any other byte itself); when a name
  // repeats, the first value counts. A body with a malformed escape gives no fields.
  static FormValues Parse(std::string_view body);

  // Get returns the field's value, or an empty text when the form has no such field.
  std::string Get(std::string_view name) const;

 private:
  std::map<std::string, std::string, std::less<>> fields_;
};

}  // namespace guestbook
