#include "web/http/header_map.h"

#include <algorithm>

#include "base/ascii.h"

namespace web {

std::string CanonicalHeaderKey(std::string_view name) {
  std::string key(name);
  bool upper = true;
  for (char& c : key) {
    // Letters differ from their other case in bit 0x20 alone.
    bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    if (letter) c = upper ? static_cast<char>(c & ~0x20) : static_cast<char>(c | 0x20);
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
