// Pages of records read by primary key, walked forwards and backwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orm/database_engine.h"
#include "unit/orm/scratch_database.h"

namespace orm {
namespace {

using test_db::ScratchDatabase;

struct Item {
  std::int64_t Id = 0;
  std::string Label;
  std::int64_t Shelf = 0;

  static constexpr std::string_view kRecordName = "Item";
  static constexpr auto kFields = std::tuple{
      orm::Field{"Id", &Item::Id},
      orm::Field{"Label", &Item::Label},
      orm::Field{"Shelf", &Item::Shelf, "index"},
  };
};

std::vector<std::int64_t> Ids(const std::vector<Item>& items) {
  std::vector<std::int64_t> ids;
  for (const Item& item : items) ids.push_back(item.Id);
  return ids;
}

class KeysetPageTest : public ::testing::Test {
 protected:
  // 25 items on shelves 0, 1 and 2 in turn, then ids 4, 10 and 11 deleted: 22 items with gaps.
  void SetUp() override {
    db_ = ScratchDatabase::Open(scratch_.Source());
    ASSERT_TRUE(db_->SyncSchema<Item>());
    for (std::int64_t i = 1; i <= 25; ++i) {
      Item item{0, "item " + std::to_string(i), i % 3};
      ASSERT_TRUE(db_->Insert(item));
    }
    for (const std::int64_t id : {4, 10, 11}) ASSERT_TRUE(db_->Delete<Item>(id));
    for (std::int64_t id = 1; id <= 25; ++id) {
      if (id != 4 && id != 10 && id != 11) ids_.push_back(id);
    }
  }

  ScratchDatabase scratch_;
  std::unique_ptr<DatabaseEngine> db_;
  std::vector<std::int64_t> ids_;  // the items' ids, ascending
};

// From the first page the forward cursor reaches every item once, in order; from the last page
// the backward cursor reaches them all again.
TEST_F(KeysetPageTest, WalksEveryRecordOnceBothWays) {
  for (const KeyOrder order : {KeyOrder::kAscending, KeyOrder::kDescending}) {
    const bool ascending = order == KeyOrder::kAscending;
    std::vector<std::int64_t> want = ids_;
    if (!ascending) std::reverse(want.begin(), want.end());
    for (const std::int64_t limit : {1, 5, 7, 22, 30}) {
      SCOPED_TRACE(std::string(ascending ? "ascending" : "descending") + ", limit " +
                   std::to_string(limit));
      // Reading ascending, the next page is after the cursor; reading descending, before it.
      const auto walk = [&](std::optional<std::int64_t> cursor, bool forwards) {
        Keyset keyset{.limit = limit, .order = order};
        (ascending == forwards ? keyset.after : keyset.before) = cursor;
        return db_->Page<Item>(keyset);
      };
      const auto next = [&](const KeysetPage<Item>& page, bool forwards) {
        return ascending == forwards ? page.after : page.before;
      };

      std::vector<std::int64_t> forwards;
      std::vector<std::int64_t> last_page;
      std::optional<std::int64_t> cursor;
      std::optional<std::int64_t> back;
      int pages = 0;
      do {
        base::Result<KeysetPage<Item>> page = walk(cursor, true);
        ASSERT_TRUE(page) << page.Err().message;
        ASSERT_FALSE(page->items.empty()) << "empty page " << pages;
        ASSERT_LE(page->items.size(), static_cast<std::size_t>(limit));
        EXPECT_EQ(page->total, std::nullopt) << "a total that was not asked for";
        back = next(*page, false);
        EXPECT_EQ(back.has_value(), pages > 0) << "back cursor of page " << pages;
        last_page = Ids(page->items);
        forwards.insert(forwards.end(), last_page.begin(), last_page.end());
        cursor = next(*page, true);
        ASSERT_LT(++pages, 40) << "the walk does not end";
      } while (cursor);
      EXPECT_EQ(forwards, want);
      EXPECT_EQ(pages, (22 + limit - 1) / limit);

      std::vector<std::int64_t> backwards = last_page;
      for (cursor = back; cursor;) {
        base::Result<KeysetPage<Item>> page = walk(cursor, false);
        ASSERT_TRUE(page) << page.Err().message;
        EXPECT_TRUE(next(*page, true)) << "no forward cursor on the way back";
        const std::vector<std::int64_t> ids = Ids(page->items);
        backwards.insert(backwards.begin(), ids.begin(), ids.end());
        cursor = next(*page, false);
        ASSERT_LT(++pages, 80) << "the walk back does not end";
      }
      EXPECT_EQ(backwards, want);
    }
  }
}

TEST_F(KeysetPageTest, TotalOnlyWhenAskedFor) {
  const int counts_before = scratch_.Count("Execute", "SELECT COUNT(*)");
  ASSERT_TRUE(db_->Page<Item>(Keyset{.after = 5, .limit = 3}));
  EXPECT_EQ(scratch_.Count("Execute", "SELECT COUNT(*)"), counts_before)
      << "COUNT(*) sent without a total asked for";
  base::Result<KeysetPage<Item>> page =
      db_->Page<Item>(Keyset{.after = 5, .limit = 3, .total = true});
  ASSERT_TRUE(page) << page.Err().message;
  EXPECT_EQ(page->total, 22u);
  EXPECT_EQ(scratch_.Count("Execute", "SELECT COUNT(*)"), counts_before + 1);
}

TEST_F(KeysetPageTest, Pages) {
  const struct {
    std::string name;
    Keyset keyset;
    std::string condition;
    std::vector<std::int64_t> want_ids;
    std::optional<std::int64_t> want_before;
    std::optional<std::int64_t> want_after;
    std::optional<std::uint64_t> want_total;
  } tests[] = {
      {"first ascending", {.limit = 3}, "", {1, 2, 3}, std::nullopt, 3, std::nullopt},
      {"after a deleted key", {.after = 4, .limit = 3}, "", {5, 6, 7}, 5, 7, std::nullopt},
      {"before a deleted key, newest first",
       {.before = 11, .limit = 3, .order = KeyOrder::kDescending},
       "",
       {9, 8, 7},
       7,
       9,
       std::nullopt},
      {"before, ascending", {.before = 12, .limit = 4}, "", {6, 7, 8, 9}, 6, 9, std::nullopt},
      {"the last items",
       {.after = 22, .limit = 5},
       "",
       {23, 24, 25},
       23,
       std::nullopt,
       std::nullopt},
      {"beyond the last",
       {.after = 25, .limit = 5, .total = true},
       "",
       {},
       std::nullopt,
       std::nullopt,
       22},
      {"before the first",
       {.before = 1, .limit = 5},
       "",
       {},
       std::nullopt,
       std::nullopt,
       std::nullopt},
      {"on one shelf", {.after = 3, .limit = 2, .total = true}, "`shelf` = ?", {6, 9}, 6, 9, 8},
      {"on one shelf, newest first",
       {.limit = 3, .order = KeyOrder::kDescending, .total = true},
       "`shelf` = ? AND `label` <> 'item 24'",
       {21, 18, 15},
       15,
       std::nullopt,
       7},
  };
  for (const auto& test : tests) {
    SCOPED_TRACE(test.name);
    base::Result<KeysetPage<Item>> page =
        test.condition.empty() ? db_->Page<Item>(test.keyset)
                               : db_->Page<Item>(test.keyset, test.condition, std::int64_t{0});
    ASSERT_TRUE(page) << page.Err().message;
    EXPECT_EQ(Ids(page->items), test.want_ids);
    EXPECT_EQ(page->before, test.want_before);
    EXPECT_EQ(page->after, test.want_after);
    EXPECT_EQ(page->total, test.want_total);
  }
}

TEST_F(KeysetPageTest, RefusedKeysets) {
  const struct {
    std::string name;
    Keyset keyset;
    std::string want_error;
  } tests[] = {
      {"after and before", {.after = 2, .before = 9}, "after a key or before one, not both"},
      {"no records", {.limit = 0}, "limit 0 is not a number of records"},
      {"fewer than none", {.limit = -3}, "limit -3 is not a number of records"},
  };
  for (const auto& test : tests) {
    base::Result<KeysetPage<Item>> page = db_->Page<Item>(test.keyset);
    ASSERT_FALSE(page) << test.name << ": a page of " << page->items.size() << "; want a refusal";
    EXPECT_NE(page.Err().message.find(test.want_error), std::string::npos)
        << test.name << ": " << page.Err().message;
  }
}

}  // namespace
}  // namespace orm
