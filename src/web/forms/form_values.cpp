/*
 * Splits urlencoded text into fields and keeps them decoded in one vector, which lookups scan from
 * the front for an exact, case-sensitive name. Splitting comes before decoding, so an escaped
 * "%26" or "%3D" stays inside its name or value.
 */
#include "web/forms/form_values.h"

#include <algorithm>

#include "base/ascii.h"

namespace web {
namespace {

// Decode turns "+" into a blank and %XX into its byte. Boost.URL refuses a text with a
// malformed escape as a whole; browsers keep such a "%" as it is, and so does this.
std::string Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
      continue;
    }
    // The bounds test needs two more characters after "%", so a high digit of 0 or more also makes
    // reading text[i + 2] valid. "%2B" gives 2 * 16 + 11 = 43, a "+" that is not turned into a
    // blank.
    const int high = c == '%' && i + 2 < text.size() ? base::HexDigitValue(text[i + 1]) : -1;
    const int low = high >= 0 ? base::HexDigitValue(text[i + 2]) : -1;
    if (low < 0) {
      out += c;
      continue;
    }
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

}  // namespace

FormValues FormValues::Parse(std::string_view encoded) {
  FormValues values;
  while (!encoded.empty()) {
    const std::size_t amp = encoded.find('&');
    const std::string_view field = encoded.substr(0, amp);
    // Without the npos case, amp + 1 would wrap to 0 and the last field would be parsed forever.
    encoded = amp == std::string_view::npos ? std::string_view() : encoded.substr(amp + 1);
    if (field.empty()) continue;
    const std::size_t eq = field.find('=');
    const std::string_view name = field.substr(0, eq);
    // A field without "=" gets an empty value, the same as "name="; "a=b=c" gives "b=c".
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view() : field.substr(eq + 1);
    values.fields_.push_back({Decode(name), Decode(value)});
  }
  return values;
}

std::optional<std::string> FormValues::Get(std::string_view name) const {
  const auto field = Find(name);
  if (field == fields_.end()) return std::nullopt;
  return field->value;
}

std::vector<std::string> FormValues::All(std::string_view name) const {
  std::vector<std::string> all;
  for (const FormField& field : fields_) {
    if (field.name == name) all.push_back(field.value);
  }
  return all;
}

FormValues::const_iterator FormValues::Find(std::string_view name) const {
  return std::find_if(fields_.begin(), fields_.end(),
                      [name](const FormField& field) { return field.name == name; });
}

}  // namespace web
