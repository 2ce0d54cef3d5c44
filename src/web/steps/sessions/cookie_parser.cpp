#include "web/steps/sessions/cookie_parser.h"

namespace web {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  std::size_t begin = text.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

}  // namespace

std::optional<std::string_view> FindCookie(const HeaderMap& headers, std::string_view name) {
  for (std::string_view line : headers.Values("Cookie")) {
    while (!line.empty()) {
      std::size_t end = line.find(';');
      std::string_view pair = TrimBlanks(line.substr(0, end));
      line = end == std::string_view::npos ? std::string_view() : line.substr(end + 1);
      std::size_t equals = pair.find('=');
      if (equals == std::string_view::npos || TrimBlanks(pair.substr(0, equals)) != name) continue;
      std::string_view value = TrimBlanks(pair.substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace web
