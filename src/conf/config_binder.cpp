#include "conf/config_binder.h"

#include <string>
#include <string_view>
#include <variant>

#include "base/ascii.h"
#include "conf/config_fields.h"

namespace conf {
namespace {

// EqualFoldAscii reports whether the UTF-8 key equals the ASCII name under Unicode simple case
// folding. Besides the ASCII letters, exactly two code points fold to an ASCII letter: U+017F
// LATIN SMALL LETTER LONG S folds to "s" and U+212A KELVIN SIGN to "k". No other non-ASCII
// character can equal an ASCII name, so these are all the table this comparison needs.
bool EqualFoldAscii(std::string_view key, std::string_view name) {
  static constexpr std::string_view kLongS = "\xC5\xBF";
  static constexpr std::string_view kKelvin = "\xE2\x84\xAA";
  std::size_t at = 0;
  for (char want : name) {
    const char folded_want = base::ToLower(want);
    if (at >= key.size()) return false;
    if (key.substr(at).starts_with(kLongS) && folded_want == 's') {
      at += kLongS.size();
    } else if (key.substr(at).starts_with(kKelvin) && folded_want == 'k') {
      at += kKelvin.size();
    } else if (base::ToLower(key[at]) == folded_want) {
      ++at;
    } else {
      return false;
    }
  }
  return at == key.size();
}

// FindField returns the field a key binds to. A key names the field of exactly its name, else
// the first that equals it ignoring case; since no two field names are equal ignoring case, the
// one case-insensitive search finds both.
const ConfigField* FindField(std::string_view key) {
  for (const ConfigField& field : ConfigFields()) {
    if (EqualFoldAscii(key, field.name)) return &field;
  }
  return nullptr;
}

base::Error WrongType(const TomlEntry& entry, const ConfigField& field, std::string_view want) {
  std::string message = "line " + std::to_string(entry.line) + ": key " + entry.key;
  if (entry.key != field.name) message += " (" + std::string(field.name) + ")";
  return base::Error{message + " must be " + std::string(want)};
}

base::Result<void> BindField(const ConfigField& field, const TomlEntry& entry, config& target) {
  if (auto member = std::get_if<std::string config::*>(&field.member)) {
    auto text = std::get_if<std::string>(&entry.value.data);
    if (text == nullptr) return WrongType(entry, field, "a string");
    target.*(*member) = *text;
    return {};
  }
  auto number = std::get_if<int64_t>(&entry.value.data);
  if (number == nullptr) return WrongType(entry, field, "an integer");
  target.*std::get<int64_t config::*>(field.member) = *number;
  return {};
}

}  // namespace

base::Result<void> BindConfig(const TomlDocument& document, config& target) {
  config scratch = target;
  for (const TomlEntry& entry : document) {
    const ConfigField* field = FindField(entry.key);
    if (field == nullptr) continue;
    if (base::Result<void> bound = BindField(*field, entry, scratch); !bound) return bound;
  }
  target = std::move(scratch);
  return {};
}

}  // namespace conf
