#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace web {

// ResultValue is one value a route handler returns: an integer (a status code) or body bytes.
// A string_view refers to text the handler keeps alive (a literal, for example).
using ResultValue = std::variant<std::int64_t, std::string, std::string_view>;

// HandlerResult holds the values a handler returned, in order; a handler returning nothing
// gives an empty result. Only the first two values ever matter.
class HandlerResult {
 public:
  HandlerResult() = default;

  template <class... Values>
  static HandlerResult Of(Values&&... values) {
    HandlerResult result;
    (result.Append(std::forward<Values>(values)), ...);
    return result;
  }

  std::size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }
  const ResultValue& operator[](std::size_t i) const { return values_[i]; }

 private:
  template <class T>
  void Append(T&& value);

  std::array<ResultValue, 2> values_;
  std::size_t size_ = 0;
};

namespace detail {

template <class T>
ResultValue ToResultValue(T&& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_integral_v<V>) {
    return static_cast<std::int64_t>(value);
  } else if constexpr (std::is_same_v<V, const char*> || std::is_same_v<V, char*>) {
    return std::string_view(value);
  } else if constexpr (std::is_array_v<std::remove_reference_t<T>>) {
    return std::string_view(value);
  } else if constexpr (std::is_same_v<V, std::string_view>) {
    return value;
  } else if constexpr (std::is_same_v<V, std::string>) {
    return std::string(std::forward<T>(value));
  } else if constexpr (std::is_same_v<V, std::vector<char>> ||
                       std::is_same_v<V, std::vector<unsigned char>>) {
    return std::string(value.begin(), value.end());
  } else if constexpr (std::is_pointer_v<V>) {
    // A pointer stands for the value it refers to.
    return ToResultValue(*value);
  } else if constexpr (requires {
                         value.get();
                         *value;
                       }) {
    return ToResultValue(*value);  // smart pointers likewise
  } else {
    static_assert(sizeof(V) == 0, "a handler may return text, bytes, an integer or a tuple");
  }
}

}  // namespace detail

template <class T>
void HandlerResult::Append(T&& value) {
  if (size_ < values_.size()) values_[size_] = detail::ToResultValue(std::forward<T>(value));
  ++size_;
}

// ToHandlerResult turns a handler's return value into its list of values: a pair or tuple gives
// one value per element, anything else one value.
template <class T>
HandlerResult ToHandlerResult(T&& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (
      requires { std::tuple_size<V>::value; } && !std::is_array_v<V> &&
      !requires { typename V::value_type; }) {
    return std::apply([](auto&&... values) { return HandlerResult::Of(values...); },
                      std::forward<T>(value));
  } else {
    return HandlerResult::Of(std::forward<T>(value));
  }
}

}  // namespace web
