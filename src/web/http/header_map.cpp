#include "web/http/header_map.h"

#include <algorithm>

#include "base/ascii.h"

namespace web {

namespace {

// CaseTable gives each byte as the first letter of a word (row 1) and as a later one (row 0):
// letters, which differ from their other case in bit 0x20 alone, take their case; the rest stay.
struct CaseTable {
  char as[2][256];
};

constexpr CaseTable MakeCaseTable() {
  CaseTable table{};
  for (int byte = 0; byte < 256; ++byte) {
    char c = static_cast<char>(byte);
    bool letter = (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z';
    table.as[0][byte] = letter ? static_cast<char>(byte | 0x20) : c;
    table.as[1][byte] = letter ? static_cast<char>(byte & ~0x20) : c;
  }
  return table;
}

// One look-up a byte: every name added to a header map is put in this form.
constexpr CaseTable kCase = MakeCaseTable();

}  // namespace

std::string CanonicalHeaderKey(std::string_view name) {
  std::string key(name);
  bool upper = true;
  for (char& c : key) {
    c = kCase.as[upper][static_cast<unsigned char>(c)];
    upper = c == '-';
  }
  return key;
}

std::size_t HeaderMap::Count(std::string_view name) const {
  return static_cast<std::size_t>(
      std::count_if(fields_.begin(), fields_.end(),
                    [&](const Field& field) { return base::EqualFold(field.first, name); }));
}

std::vector<std::string_view> HeaderMap::Values(std::string_view name) const {
  std::vector<std::string_view> values;
  for (const Field& field : fields_) {
    if (base::EqualFold(field.first, name)) values.emplace_back(field.second);
  }
  return values;
}

void HeaderMap::Set(std::string_view name, std::string_view value) {
  auto it = std::find_if(fields_.begin(), fields_.end(),
                         [&](const Field& field) { return base::EqualFold(field.first, name); });
  if (it == fields_.end()) {
    Add(name, value);
    return;
  }
  it->second.assign(value);
  fields_.erase(
      std::remove_if(it + 1, fields_.end(),
                     [&](const Field& field) { return base::EqualFold(field.first, name); }),
      fields_.end());
}

void HeaderMap::Add(std::string_view name, std::string_view value) {
  // Room for a typical set at once instead of growing field by field.
  if (fields_.capacity() == 0) fields_.reserve(8);
  fields_.emplace_back(CanonicalHeaderKey(name), std::string(value));
}

void HeaderMap::Del(std::string_view name) {
  fields_.erase(
      std::remove_if(fields_.begin(), fields_.end(),
                     [&](const Field& field) { return base::EqualFold(field.first, name); }),
      fields_.end());
}

}  // namespace web
