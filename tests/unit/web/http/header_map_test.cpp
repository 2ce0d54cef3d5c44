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

// A map notes an invalid name as it is added, so that its writer checks names only then.
TEST(HeaderMap, NotesInvalidNames) {
  struct {
    std::string name;
    bool valid;
  } cases[] = {
      {"X-App", true},      {"!#$%&'*+-.^_`|~09az", true},
      {"", false},          {"X App", false},
      {"X:App", false},     {"Caf\xc3\xa9", false},
      {"X-App\r\n", false}, {std::string("X\0", 2), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidFieldName(c.name), c.valid) << testing::PrintToString(c.name);
    HeaderMap map;
    map.Add("Host", "x");
    map.Add(c.name, "1");
    map.Set("Server", "y");
    EXPECT_EQ(map.MayHoldInvalidNames(), !c.valid) << testing::PrintToString(c.name);
    HeaderMap copy = map;
    EXPECT_EQ(copy.MayHoldInvalidNames(), !c.valid) << "copy of " << c.name;
    map.Clear();
    EXPECT_FALSE(map.MayHoldInvalidNames()) << "cleared after " << c.name;
  }
}

}  // namespace
}  // namespace web
