/*
 * Checks CountFlashes and DropOldestFlashes on the same JSON map and key list. Counting runs
 * first, on the untouched values; dropping then changes a copy in place. A list that loses its
 * last entry stays in the map as an empty list.
 */
#include "web/steps/sessions/oldest_flashes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

TEST(OldestFlashesTest, DropOldestFlashes) {
  const json kTwoLists = {{"_flash", {1, 2, 3, 4}}, {"errors", {"a", "b"}}, {"user", "ann"}};
  struct {
    std::string label;
    json values;
    // With 4 entries in _flash and 2 in errors, dropping 4 takes two from _flash, which leaves 2
    // and 2, then one from each, so both end with 1.
    std::vector<std::string> keys;
    std::size_t count;
    json want;
    // Counts entries under the listed keys only, and a key given twice adds its 2 entries once.
    std::size_t want_count_before;
  } cases[] = {
      {"none", kTwoLists, {"_flash", "errors"}, 0, kTwoLists, 6},
      {"from the front",
       kTwoLists,
       {"_flash"},
       3,
       {{"_flash", {4}}, {"errors", {"a", "b"}}, {"user", "ann"}},
       4},
      {"the longest list first, ties to the first key",
       kTwoLists,
       {"_flash", "errors"},
       4,
       {{"_flash", {4}}, {"errors", {"b"}}, {"user", "ann"}},
       6},
      {"more than there are",
       kTwoLists,
       {"_flash", "errors"},
       10,
       {{"_flash", json::array()}, {"errors", json::array()}, {"user", "ann"}},
       6},
      {"a key named twice counts once",
       kTwoLists,
       {"errors", "errors"},
       1,
       {{"_flash", {1, 2, 3, 4}}, {"errors", {"b"}}, {"user", "ann"}},
       2},
      {"absent keys and non-lists are skipped", kTwoLists, {"missing", "user"}, 2, kTwoLists, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(web::CountFlashes(c.values, c.keys), c.want_count_before)
        << c.label << ": CountFlashes";
    json got = c.values;
    web::DropOldestFlashes(got, c.keys, c.count);
    EXPECT_EQ(got, c.want) << c.label << ": DropOldestFlashes(" << c.count << ") = " << got.dump();
  }
}

}  // namespace
