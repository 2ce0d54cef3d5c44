/*
 * Checks that compiler symbol names become readable C++ names and that text which is no complete
 * mangled name comes back unchanged.
 */
#include "base/demangle.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace base_demangle_test {
// In a named namespace because an anonymous one would show up in the demangled name.
struct Widget {};
}  // namespace base_demangle_test

namespace {

TEST(DemangleTest, Demangle) {
  // typeid names have no _Z prefix while function symbols do; both forms must be accepted.
  struct {
    std::string input;
    std::string want;
  } cases[] = {
      {typeid(int).name(), "int"},
      {typeid(base_demangle_test::Widget).name(), "base_demangle_test::Widget"},
      {"_ZN3web11ApplicationC2Ev", "web::Application::Application()"},
      {"_ZNK3web9HeaderMap4FindESt17basic_string_viewIcSt11char_traitsIcEE",
       "web::HeaderMap::Find(std::basic_string_view<char, std::char_traits<char> >) const"},
      {"main", "main"},  // a C symbol is no mangled name
      {"_Z", "_Z"},      // cut short
      {"", ""},
      {"not \xff a symbol", "not \xff a symbol"},
  };
  for (const auto& c : cases) {
    const std::string got = base::Demangle(c.input.c_str());
    EXPECT_EQ(got, c.want) << "Demangle(\"" << c.input << "\") = \"" << got << "\"; want \""
                           << c.want << "\"";
  }
}

}  // namespace
