#pragma once

#include <stdexcept>
#include <string>

namespace web {

// TemplateError is a template that cannot be read, parsed or rendered while a request is served;
// its message names the file and, for a syntax error, the line ("templates/page.html:3: ...").
// The recovery step turns it into a 500.
class TemplateError : public std::runtime_error {
 public:
  explicit TemplateError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace web
