#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orm {

// TimePoint is the C++ type of a DATETIME field: a moment in UTC, to the microsecond like the
// column; unlike the system clock's nanoseconds it spans the column's years 1000 to 9999
// (std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()) is now).
using TimePoint = std::chrono::sys_time<std::chrono::microseconds>;

// TimeText writes a moment as a DATETIME literal: "2024-02-29 13:05:09.000250".
std::string TimeText(TimePoint time);

// ParseTimeText reads "YYYY-MM-DD HH:MM:SS" with an optional fraction of up to six digits, as
// the server sends a DATETIME, as a moment in UTC; nullopt for any other text or an impossible
// date.
std::optional<TimePoint> ParseTimeText(std::string_view text);

}  // namespace orm
