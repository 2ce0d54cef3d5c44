#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>

#include "orm/time_text.h"

namespace orm {

// ReadFieldText sets a mapped field from a column's value as the server sends it in text, or
// from NULL (nullopt), which gives the field its zero: 0, 0.0, false, the empty text or the
// epoch. It
// returns false, leaving the field unchanged, when the text is not a value of the field's type.
inline bool ReadFieldText(const std::optional<std::string>& text, std::string& field) {
  field = text.value_or("");
  return true;
}

// Integers and floating point parse in full or not at all.
template <class Number>
requires std::is_same_v<Number, std::int64_t> || std::is_same_v<Number, double>
bool ReadFieldText(const std::optional<std::string>& text, Number& field) {
  if (!text) {
    field = 0;
    return true;
  }
  Number value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size()) return false;
  field = value;
  return true;
}

// A boolean column is an integer column: any value but 0 is true.
inline bool ReadFieldText(const std::optional<std::string>& text, bool& field) {
  std::int64_t value = 0;
  if (!ReadFieldText(text, value)) return false;
  field = value != 0;
  return true;
}

// A DATETIME is read as UTC; NULL is the epoch.
inline bool ReadFieldText(const std::optional<std::string>& text, TimePoint& field) {
  if (!text) {
    field = TimePoint();
    return true;
  }
  const std::optional<TimePoint> time = ParseTimeText(*text);
  if (!time) return false;
  field = *time;
  return true;
}

// An optional field reads NULL as nullopt and any other value as its value type does.
template <class T>
bool ReadFieldText(const std::optional<std::string>& text, std::optional<T>& field) {
  if (!text) {
    field.reset();
    return true;
  }
  T value{};
  if (!ReadFieldText(text, value)) return false;
  field = std::move(value);
  return true;
}

}  // namespace orm
