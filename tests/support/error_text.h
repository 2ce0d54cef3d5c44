#pragma once

#include <string>

#include "base/result.h"

namespace testing_support {

// ErrorText is the message of a failed result and "" for a successful one, so that a table row
// can name the error it wants, or none.
template <class T>
std::string ErrorText(const base::Result<T>& result) {
  return result ? std::string() : result.Err().message;
}

}  // namespace testing_support
