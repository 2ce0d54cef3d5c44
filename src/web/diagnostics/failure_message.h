#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace web {

// The failure message of a thrown value that is neither an exception nor a text.
inline constexpr std::string_view kUnknownFailure = "unknown failure";

// FailureMessage describes a failure as text: what() of a std::exception, the text itself of a
// thrown std::string or C string, kUnknownFailure for anything else.
std::string FailureMessage(const std::exception_ptr& failure);

}  // namespace web
