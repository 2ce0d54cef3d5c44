#pragma once

#include <string>
#include <string_view>

namespace web {

// ShortFunctionName shortens a demangled C++ function name for a stack listing, so that a member
// function shows as Type::Function and a free function as its bare name:
//  1. ABI tags ("[abi:cxx11]") and clone suffixes (" [clone .cold]") go; so do the parameter list
//     with what follows it (const, &, &&) and the return type in front of the name.
//  2. The rest is split into scopes at each "::" outside brackets. Each scope loses its template
//     arguments and, for a function that encloses a lambda or a local type, its parameter list.
//  3. The leading namespaces go: "(anonymous namespace)" and each scope before the first type.
//     The demangled name does not say which scopes are namespaces, so a scope counts as one when
//     it is a plain name starting with a lower-case letter or an underscore (namespaces are lower
//     case here, types PascalCase). A scope with template arguments, an enclosing function and a
//     lambda count as types, and so does the name a lambda is defined in. A lower-case class
//     without template arguments in front of a member function (std::thread::join) is therefore
//     taken for a namespace and dropped.
//  4. A lambda "{lambda(...)#N}" shows as "lambdaN"; its "operator()" is left out.
// Examples: "void web::Handler::Invoke<void>(web::RequestContext&) const" gives "Handler::Invoke",
// "web::PanicRecovery(web::RequestContext&, logging::ServerLog&)" gives "PanicRecovery",
// "web::(anonymous namespace)::Routes()::{lambda(web::Request&)#2}::operator()(web::Request&)
// const" gives "Routes::lambda2". An empty name stays empty.
std::string ShortFunctionName(std::string_view demangled);

}  // namespace web
