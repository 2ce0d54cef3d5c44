#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "orm/time_text.h"

namespace orm {

// FitsInt64 is an integer type all of whose values a signed 64-bit integer holds.
template <class I>
concept FitsInt64 = std::integral<I> &&(std::is_signed_v<I> || sizeof(I) < sizeof(std::int64_t));

// Value is one parameter bound to a prepared statement: NULL, a signed 64-bit integer, a double
// or a text; a moment travels as its DATETIME text. Values travel separately from the statement
// text, so they never change its SQL.
class Value {
 public:
  using Variant = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

  Value(std::nullptr_t = nullptr) {}
  // Any integer that fits a signed 64-bit integer (bool gives 0 or 1).
  template <FitsInt64 I>
  Value(I value) : value_(static_cast<std::int64_t>(value)) {}
  template <std::floating_point F>
  Value(F value) : value_(static_cast<double>(value)) {}
  Value(std::string value) : value_(std::move(value)) {}
  Value(std::string_view value) : value_(std::string(value)) {}
  Value(const char* value) : value_(std::string(value)) {}
  Value(TimePoint value) : value_(TimeText(value)) {}
  // An empty optional is NULL.
  template <class T>
  Value(const std::optional<T>& value) : Value(value ? Value(*value) : Value()) {}

  // Get is the value itself.
  const Variant& Get() const { return value_; }
  // IsZero says whether the value is its kind's zero: NULL, 0, 0.0 or the empty text.
  bool IsZero() const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  Variant value_;
};

// Bindable is a type whose values can be bound to a statement as a Value.
template <class T>
concept Bindable = std::constructible_from<Value, const T&>;

}  // namespace orm
