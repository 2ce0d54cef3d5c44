#include "web/toolkit/multipart_header_value.h"

#include "base/ascii.h"

namespace web {
namespace {

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// TakeBare takes the longest run from the front of text of bytes that may stand unquoted: no
// control, space, quote or semicolon, nor any of also_stop.
std::string_view TakeBare(std::string_view& text, std::string_view also_stop) {
  std::size_t end = 0;
  while (end < text.size() && !IsControl(text[end]) &&
         std::string_view(" \";").find(text[end]) == std::string_view::npos &&
         also_stop.find(text[end]) == std::string_view::npos) {
    ++end;
  }
  std::string_view run = text.substr(0, end);
  text.remove_prefix(end);
  return run;
}

// TakeQuoted takes a quoted-string from the front of text, which starts with its quote.
std::optional<std::string> TakeQuoted(std::string_view& text) {
  std::string value;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      text.remove_prefix(i + 1);
      return value;
    }
    if (c == '\\') {
      if (++i == text.size()) break;
      c = text[i];
    }
    if (IsControl(c) && c != '\t') return std::nullopt;
    value.push_back(c);
  }
  return std::nullopt;
}

}  // namespace

const std::string* MultipartHeaderValue::Parameter(std::string_view name) const {
  for (const auto& [key, parameter] : parameters) {
    if (key == name) return &parameter;
  }
  return nullptr;
}

std::optional<MultipartHeaderValue> ParseMultipartHeaderValue(std::string_view text) {
  MultipartHeaderValue parsed;
  text = base::TrimOws(text);
  const std::size_t end = text.find(';');
  std::string_view value = base::TrimOws(text.substr(0, end));
  if (value.empty() || value.find_first_of(" \t\"=") != std::string_view::npos) return std::nullopt;
  parsed.value = base::ToLower(value);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  while (!text.empty()) {
    // text starts with the ';' before a parameter.
    text = base::TrimOws(text.substr(1));
    if (text.empty()) break;  // a trailing ';' adds nothing
    std::string name = base::ToLower(TakeBare(text, "="));
    text = base::TrimOws(text);
    if (name.empty() || text.empty() || text.front() != '=') return std::nullopt;
    text = base::TrimOws(text.substr(1));
    std::string parameter;
    if (!text.empty() && text.front() == '"') {
      std::optional<std::string> quoted = TakeQuoted(text);
      if (!quoted) return std::nullopt;
      parameter = std::move(*quoted);
    } else {
      parameter = std::string(TakeBare(text, ""));
      if (parameter.empty()) return std::nullopt;
    }
    if (parsed.Parameter(name) != nullptr) return std::nullopt;
    parsed.parameters.emplace_back(std::move(name), std::move(parameter));
    text = base::TrimOws(text);
    if (!text.empty() && text.front() != ';') return std::nullopt;
  }
  return parsed;
}

}  // namespace web
