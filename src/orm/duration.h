#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orm {

// ParseDuration reads a duration text: an optional sign, then one or more decimal numbers, each
// with an optional fraction and a unit ("ns", "us", "ms", "s", "m" or "h"), as in "1m30s" or
// "-2.5s"; "0" alone is zero. A text that is not one gives "time: invalid duration TEXT",
// "time: missing unit in duration TEXT" or "time: unknown unit UNIT in duration TEXT". Values
// beyond the range of std::chrono::nanoseconds are invalid.
base::Result<std::chrono::nanoseconds> ParseDuration(std::string_view text);

// DurationText writes a limit as "10s", or "250ms" when it is not whole seconds.
std::string DurationText(std::chrono::milliseconds duration);

}  // namespace orm
