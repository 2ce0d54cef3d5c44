#pragma once

#include <string>
#include <utility>
#include <vector>

namespace web::testkit {

// FormFields are a form's fields in the order they are sent; a name may come more than once.
using FormFields = std::vector<std::pair<std::string, std::string>>;

// EncodeForm writes the fields as an application/x-www-form-urlencoded body, as browsers do:
// letters, digits and "*-._" as they are, a space as "+", every other byte as %XX.
std::string EncodeForm(const FormFields& fields);

}  // namespace web::testkit
