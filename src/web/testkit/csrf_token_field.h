#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace web::testkit {

// FindCsrfToken returns the value of the first <input> of the page named as the CSRF step's
// form field (csrf_token), or nothing when the page holds none.
std::optional<std::string> FindCsrfToken(std::string_view html);

}  // namespace web::testkit
