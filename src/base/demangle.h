#pragma once

#include <string>

namespace base {

// Demangle returns the readable C++ name a mangled symbol or type name stands for
// ("N3web15ResponseTrackerE" gives "web::ResponseTracker"), or the name as it is when it does
// not demangle.
std::string Demangle(const char* name);

}  // namespace base
