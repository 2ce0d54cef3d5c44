/*
 * Tests a bound value for zero with one generic visitor whose branch is picked at compile time for
 * each stored type.
 */
#include "orm/value.h"

namespace orm {

bool Value::IsZero() const {
  return std::visit(
      [](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          return true;
        } else if constexpr (std::is_same_v<T, std::string>) {
          return value.empty();
        } else {
          // Negative zero compares equal to 0, NaN does not.
          return value == 0;
        }
      },
      value_);
}

}  // namespace orm
