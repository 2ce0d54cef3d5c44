#pragma once

#include <chrono>
#include <string>

namespace base {

// FormatDuration writes an elapsed time in the compact notation of the logs: "0", "850ns",
// "12.5us", "1.234567ms", "1m1s", "1h2m3.5s"; decimals are exact, never rounded, and trailing
// zeros are dropped.
std::string FormatDuration(std::chrono::nanoseconds duration);

// AppendDuration is FormatDuration into an existing buffer.
void AppendDuration(std::string& out, std::chrono::nanoseconds duration);

}  // namespace base
