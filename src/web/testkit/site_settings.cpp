/*
 * Renders a map of settings as TOML text, one line per key, with strings quoted and integers bare.
 */
#include "web/testkit/site_settings.h"

namespace web::testkit {

std::string TomlString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // The text a"b becomes "a\"b", and a newline becomes a backslash and an n, which keeps the
    // value on one line.
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

std::string SettingsToml(const SiteSettings& settings) {
  std::string text;
  for (const auto& [key, value] : settings) {
    text += key + " = ";
    if (const std::string* string = std::get_if<std::string>(&value)) {
      text += TomlString(*string) + "\n";
    } else {
      text += std::to_string(std::get<long long>(value)) + "\n";
    }
  }
  return text;
}

}  // namespace web::testkit
