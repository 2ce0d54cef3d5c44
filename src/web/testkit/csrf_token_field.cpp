#include "web/testkit/csrf_token_field.h"

#include "web/steps/csrf/csrf_token.h"

namespace web::testkit {
namespace {

// Attribute returns the quoted value of the attribute in the tag's text, or nothing.
std::optional<std::string_view> Attribute(std::string_view tag, std::string_view name) {
  for (const char quote : {'"', '\''}) {
    const std::string opening = " " + std::string(name) + "=" + quote;
    const std::size_t at = tag.find(opening);
    if (at == std::string_view::npos) continue;
    const std::size_t start = at + opening.size();
    const std::size_t end = tag.find(quote, start);
    if (end != std::string_view::npos) return tag.substr(start, end - start);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FindCsrfToken(std::string_view html) {
  for (std::size_t at = html.find("<input"); at != std::string_view::npos;
       at = html.find("<input", at + 1)) {
    const std::string_view tag = html.substr(at, html.find('>', at) - at);
    if (Attribute(tag, "name") != kCsrfField) continue;
    if (std::optional<std::string_view> value = Attribute(tag, "value")) return std::string(*value);
  }
  return std::nullopt;
}

}  // namespace web::testkit
