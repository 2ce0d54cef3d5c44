#include "web/http/header_map.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

// Maps reuse the storage of maps gone before them, on their thread or another: no map may see
// another's fields, however many live at once, grow past their first room or move.
TEST(HeaderMap, MapsKeepTheirOwnFieldsWhileStorageIsReused) {
  auto filled = [](int id, int fields) {
    HeaderMap map;
    for (int i = 0; i < fields; ++i) map.Add("X-" + std::to_string(i), std::to_string(id));
    return map;
  };
  auto holds = [](const HeaderMap& map, int id, int fields) {
    if (map.Fields().size() != static_cast<std::size_t>(fields)) return false;
    for (int i = 0; i < fields; ++i) {
      if (map.Get("x-" + std::to_string(i)) != std::to_string(id)) return false;
    }
    return true;
  };
  std::vector<HeaderMap> live;
  for (int round = 0; round < 3; ++round) {
    for (int id = 0; id < 40; ++id) live.push_back(filled(id, 1 + id % 12));
    // Every other map goes (its storage back to the thread), then new ones take its place.
    for (std::size_t i = live.size(); i-- > 0;) {
      if (i % 2 == 0) live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (int id = 100; id < 120; ++id) live.push_back(filled(id, 8));
    std::swap(live.front(), live.back());
    std::swap(live.front(), live.back());
  }
  std::thread other([&] {
    // Maps made here go when the thread ends, after its blocks have gone back to the heap.
    std::vector<HeaderMap> mine(live.begin(), live.begin() + 10);
    live.erase(live.begin(), live.begin() + 10);
    for (int id = 200; id < 220; ++id) mine.push_back(filled(id, 8));
    thread_local HeaderMap outliving = filled(300, 8);
    EXPECT_TRUE(holds(outliving, 300, 8));
  });
  other.join();
  for (int id = 400; id < 440; ++id) live.push_back(filled(id, 8));
  int checked = 0;
  for (const HeaderMap& map : live) {
    std::string_view id = map.Get("X-0");
    ASSERT_FALSE(id.empty());
    int number = std::stoi(std::string(id));
    int fields = number >= 100 ? 8 : 1 + number % 12;
    EXPECT_TRUE(holds(map, number, fields)) << "map " << number;
    ++checked;
  }
  EXPECT_GE(checked, 100);
}

}  // namespace
}  // namespace web
