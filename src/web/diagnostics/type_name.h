#pragma once

#include <string>
#include <typeinfo>

namespace web {

// TypeName returns the readable (demangled) name of a type, such as "web::ResponseTracker".
std::string TypeName(const std::type_info& type);

}  // namespace web
