/*
 * Parses a small template of "Key = value" lines into a configuration and renders such a
 * configuration as TOML text. Template sorts the lines by the form of their value into strings,
 * integers and the separate GoMaxProcs number; Defaults builds on it and replaces the port, and
 * ToToml turns the result, with whatever a test changed, back into text. A line of no known form
 * throws instead of being skipped.
 */
#include "support/server_config.h"

#include <fstream>
#include <stdexcept>
#include <string_view>

#include "web/testkit/free_port.h"
#include "web/testkit/site_settings.h"

namespace testing_support {
namespace {

using web::testkit::TomlString;

// One leading minus is dropped before the digits are checked, so "-1" passes while "-", "" and
// "+1" do not.
bool IsInteger(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// AddLine takes one "Key = value" line of the template. The template is ours, so only the forms
// it uses are understood: strings without escapes and decimal integers.
void AddLine(const std::string& line, ServerConfig& config) {
  // The first " = " splits the line, so a value may contain another one, but "Key=1" without the
  // spaces throws.
  std::size_t equals = line.find(" = ");
  if (equals == std::string::npos) throw std::runtime_error("server_config.ini: " + line);
  std::string key = line.substr(0, equals);
  std::string value = line.substr(equals + 3);
  // The first quote or backslash after the opening quote must be the closing quote, which refuses
  // both "a"b" and any escape; an empty string still passes.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"' &&
      value.find_first_of("\"\\", 1) == value.size() - 1) {
    config.values[key] = value.substr(1, value.size() - 2);
  } else if (IsInteger(value) && key == "GoMaxProcs") {
    config.go_max_procs = std::stoll(value);
  } else if (IsInteger(value)) {
    config.integers[key] = std::stoll(value);
  } else {
    throw std::runtime_error("server_config.ini: " + line);
  }
}

}  // namespace

ServerConfig ServerConfig::Template() {
  std::ifstream in(TRELLIS_SERVER_CONFIG_TEMPLATE);
  if (!in) throw std::runtime_error("cannot read " TRELLIS_SERVER_CONFIG_TEMPLATE);
  ServerConfig config;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.front() == '#') continue;
    AddLine(line, config);
  }
  return config;
}

ServerConfig ServerConfig::Defaults() {
  ServerConfig config = Template();
  // The port is kept among the strings because it is rendered as a quoted TOML string.
  config.values["ServerPort"] = std::to_string(web::testkit::FreePort());
  return config;
}

std::string ServerConfig::ToToml() const {
  std::string text = "GoMaxProcs = " + std::to_string(go_max_procs) + "\n";
  for (const auto& [key, value] : values) text += key + " = " + TomlString(value) + "\n";
  for (const auto& [key, value] : integers) text += key + " = " + std::to_string(value) + "\n";
  return text;
}

}  // namespace testing_support
