#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace base {

// Error says why an operation failed in a way its caller expects to handle: a file that cannot
// be read, a text that does not parse, a database that cannot be reached. The message reaches
// logs as it stands. The code is a number the failing layer defines (an errno value, a MySQL
// error number), 0 when it has none.
struct Error {
  std::string message;
  int code = 0;

  friend bool operator==(const Error&, const Error&) = default;
};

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
  const Error& Err() const& { return std::get<1>(state_); }
  Error&& Err() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

// Result<void> is the outcome of an operation that gives nothing back: success when
// default-constructed (return {}), else the Error.
template <>
class Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  // Ok says whether the operation succeeded; only otherwise may Err be called.
  bool Ok() const { return !error_.has_value(); }
  explicit operator bool() const { return Ok(); }

  // Err is the failure; only for a result that is not Ok.
  const Error& Err() const& { return *error_; }
  Error&& Err() && { return *std::move(error_); }

 private:
  std::optional<Error> error_;
};

}  // namespace base
