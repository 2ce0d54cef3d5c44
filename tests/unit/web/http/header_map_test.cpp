#include "web/http/header_map.h"

#include <gtest/gtest.h>

#include <string>

namespace web {
namespace {

// Letters take their case from their place in a word; digits, symbols and bytes beyond ASCII
// (whose value with bit 0x20 set may look like a letter's) stay as they are.
TEST(CanonicalHeaderKey, Form) {
  struct {
    std::string name;
    std::string want;
  } cases[] = {
      {"", ""},
      {"host", "Host"},
      {"CONTENT-TYPE", "Content-Type"},
      {"x-app", "X-App"},
      {"-lead", "-Lead"},
      {"a--b", "A--B"},
      {"www-authenticate2x", "Www-Authenticate2x"},
      {"x_y-z", "X_y-Z"},
      {"@[`{", "@[`{"},
      {"\xc1\xe1-\xc1", "\xc1\xe1-\xc1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CanonicalHeaderKey(c.name), c.want) << "CanonicalHeaderKey(\"" << c.name << "\")";
  }
}

}  // namespace
}  // namespace web
