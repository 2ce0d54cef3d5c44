// A keyset page as templates and JSON answers show it, with the cursors of its neighbours.
#include "web/database/page_values.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Item {
  std::int64_t Id = 0;
  std::string Text;
};

TEST(PageValues, ListsTheItemsAndTheCursorsOrNull) {
  const auto text = [](const Item& item) { return nlohmann::json{{"text", item.Text}}; };
  // A page is filled as items, the before cursor, the after cursor and one more value that the
  // answer leaves out, like the 3 of the first page. In the middle page, 7 and 6 are listed, so
  // before is the last id, 6, and after the first, 7. An empty list must give an empty array, not
  // null.
  const struct {
    std::string label;
    orm::KeysetPage<Item> page;
    nlohmann::json want;
  } cases[] = {
      {"a middle page",
       {{{7, "seven"}, {6, "six"}}, 6, 7, std::nullopt},
       {{"notes", {{{"text", "seven"}}, {{"text", "six"}}}}, {"before", 6}, {"after", 7}}},
      {"the first page",
       {{{9, "nine"}}, 9, std::nullopt, 3},
       {{"notes", {{{"text", "nine"}}}}, {"before", 9}, {"after", nullptr}}},
      {"an empty list",
       {},
       {{"notes", nlohmann::json::array()}, {"before", nullptr}, {"after", nullptr}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(web::PageValues(c.page, "notes", text), c.want) << c.label;
  }
}

}  // namespace
