/*
 * Scans the Cookie headers in order; the first pair with the name wins, returned as a view rather
 * than a copy.
 */
#include "web/steps/sessions/cookie_parser.h"

#include "base/ascii.h"

namespace web {

std::optional<std::string_view> FindCookie(const HeaderMap& headers, std::string_view name) {
  for (std::string_view line : headers.Values("Cookie")) {
    while (!line.empty()) {
      std::size_t end = line.find(';');
      std::string_view pair = base::TrimOws(line.substr(0, end));
      // Advanced before the checks, so that continue moves on to the next pair.
      line = end == std::string_view::npos ? std::string_view() : line.substr(end + 1);
      std::size_t equals = pair.find('=');
      if (equals == std::string_view::npos || base::TrimOws(pair.substr(0, equals)) != name)
        continue;
      std::string_view value = base::TrimOws(pair.substr(equals + 1));
      // The size test stops a lone quote from counting as both ends.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace web
