#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace web::testkit {

// SiteSettings are lines of a site's configuration file: each key with a text or an integer.
using SettingValue = std::variant<std::string, long long>;
using SiteSettings = std::map<std::string, SettingValue>;

// TomlString writes the text as a TOML basic string, quoted and escaped.
std::string TomlString(std::string_view text);

// SettingsToml writes the settings as TOML lines in key order.
std::string SettingsToml(const SiteSettings& settings);

}  // namespace web::testkit
