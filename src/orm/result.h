#pragma once

#include <utility>
#include <variant>

#include "orm/error.h"

namespace orm {

// Result is the value of a successful operation or the Error of a failed one.
template <class T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  // Ok says whether the operation succeeded; only then may Value be called.
  bool Ok() const { return state_.index() == 0; }
  explicit operator bool() const { return Ok(); }

  // Value is the result of a successful operation; * and -> reach it too.
  T& Value() & { return std::get<0>(state_); }
  const T& Value() const& { return std::get<0>(state_); }
  T&& Value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &Value(); }
  const T* operator->() const { return &Value(); }
  T& operator*() & { return Value(); }
  const T& operator*() const& { return Value(); }

  // Err is the failure; only for a result that is not Ok.
  const Error& Err() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace orm
