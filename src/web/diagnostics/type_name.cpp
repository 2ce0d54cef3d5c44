/*
 * Makes a type's runtime name readable by demangling it.
 */
#include "web/diagnostics/type_name.h"

#include "base/demangle.h"

namespace web {

std::string TypeName(const std::type_info& type) { return base::Demangle(type.name()); }

}  // namespace web
