/*
 * Checks ShortFunctionName, which cuts a demangled C++ signature down to the class and function
 * name. Return type, leading namespace, template arguments, parameters and trailing qualifiers all
 * go.
 */
#include "web/diagnostics/function_name.h"

#include <gtest/gtest.h>

namespace web {
namespace {

// Brackets have to be matched in pairs: the template arguments of _Function_handler hold a whole
// signature with its own parentheses and colons, so cutting at the first "(" would end inside
// them. In operator names the same characters belong to the name, as in "operator<<", "operator->"
// and "operator()", and the space in "operator bool" does not end a return type.
TEST(ShortFunctionName, Names) {
  struct {
    // A lambda's call operator is named after the function around it plus the lambda's number, so
    // "Routes()::{lambda(web::Request&)#2}::operator()" becomes "Routes::lambda2". Suffixes in
    // square brackets, such as "[abi:cxx11]" and "[clone .cold]", are dropped, while "operator[]"
    // keeps its own.
    std::string input;
    std::string want;
  } cases[] = {
      {"", ""},
      {"main", "main"},
      {"operator()", "operator()"},
      {"web::PanicRecovery(web::RequestContext&, logging::ServerLog&)", "PanicRecovery"},
      {"web::(anonymous namespace)::Helper()", "Helper"},
      {"web::ResponseTracker::WriteStatus(int)", "ResponseTracker::WriteStatus"},
      {"web::RequestContext::Run() const", "RequestContext::Run"},
      {"web::RouteTable::Entry::Match(std::basic_string_view<char, std::char_traits<char> >) "
       "const &",
       "RouteTable::Entry::Match"},
      {"void web::Handler::Invoke<void, void (*)(web::ResponseTracker&), "
       "web::ResponseTracker&>(void (* const&)(web::ResponseTracker&), web::RequestContext&, "
       "std::tuple<web::ResponseTracker&>*)",
       "Handler::Invoke"},
      {"unsigned long web::Count<int>(int)", "Count"},
      {"web::TypeName[abi:cxx11](std::type_info const&)", "TypeName"},
      {"web::ResponseTracker::WriteBody(std::basic_string_view<char, std::char_traits<char> >) "
       "[clone .cold]",
       "ResponseTracker::WriteBody"},
      {"web::(anonymous namespace)::Routes()::{lambda(web::Request&)#2}::operator()(web::Request&) "
       "const",
       "Routes::lambda2"},
      {"web::Handler::Handler<void (*)(web::ResponseTracker&), void>(void "
       "(*)(web::ResponseTracker&))::{lambda(web::RequestContext&)#1}::operator()(web::"
       "RequestContext&) const",
       "Handler::Handler::lambda1"},
      {"(anonymous namespace)::routes::{lambda(web::Application&, web::RouteTable&)#1}::operator()("
       "web::Application&, web::RouteTable&) const",
       "routes::lambda1"},
      {"std::_Function_handler<void (web::RequestContext&), "
       "web::Handler::Handler<void (*)()>(void (*)())::{lambda(web::RequestContext&)#1}>::_M_"
       "invoke(std::_Any_data const&, web::RequestContext&)",
       "_Function_handler::_M_invoke"},
      {"std::vector<int, std::allocator<int> >::at(unsigned long)", "vector::at"},
      {"std::__throw_out_of_range_fmt(char const*, ...)", "__throw_out_of_range_fmt"},
      {"web::HeaderMap::operator[](std::basic_string_view<char, std::char_traits<char> >)",
       "HeaderMap::operator[]"},
      {"web::operator<<(std::ostream&, web::Request const&)", "operator<<"},
      {"bool web::operator< <int>(web::Box<int> const&, web::Box<int> const&)", "operator<"},
      {"web::Box<int>::operator->() const", "Box::operator->"},
      {"web::Fiber::operator bool() const", "Fiber::operator bool"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShortFunctionName(c.input), c.want) << "ShortFunctionName(" << c.input << ")";
  }
}

}  // namespace
}  // namespace web
