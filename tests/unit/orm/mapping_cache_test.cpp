/*
 * Checks how the cache hands out one entry per C++ type. Get takes a type and a describing
 * function; the tests confirm that concurrent first callers share one entry, that the function
 * runs once for a type, and that the read-by-key statement is stored beside the description. Each
 * test builds its own cache, so no entry carries over.
 */
#include "orm/mapping_cache.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "apps/test/models.h"
#include "orm/table_mapping.h"

namespace orm {
namespace {

TEST(MappingCacheTest, ConcurrentFirstUseGivesOneDescription) {
  constexpr std::size_t kThreads = 16;
  MappingCache cache;
  // The latch holds all 16 threads until the last arrives, so their first calls overlap instead of
  // finding an entry already made.
  std::latch start(static_cast<std::ptrdiff_t>(kThreads));
  std::vector<const Mapping*> got(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      got[i] = &cache.Get(typeid(apps::test::TestTable), &DescribeTable<apps::test::TestTable>);
    });
  }
  for (std::thread& thread : threads) thread.join();

  const TableDescription want = DescribeTable<apps::test::TestTable>();
  for (std::size_t i = 0; i < kThreads; ++i) {
    // Addresses are compared as well as contents: two equal entries built by racing threads would
    // pass the next check but fail this one.
    EXPECT_EQ(got[i], got[0]) << "thread " << i << " got another entry";
    EXPECT_EQ(got[i]->table, want) << "thread " << i;
  }
  EXPECT_EQ(&cache.Get(typeid(apps::test::TestTable), &DescribeTable<apps::test::TestTable>),
            got[0]);
}

TEST(MappingCacheTest, DescribesEachTypeOnce) {
  // Static storage lets the lambda count without a capture, which keeps it convertible to a plain
  // function pointer.
  static int calls = 0;
  MappingCache cache;
  const auto describe = [] {
    ++calls;
    return TableDescription{"counted", {}};
  };
  cache.Get(typeid(int), describe);
  cache.Get(typeid(int), describe);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(cache.Get(typeid(long), &DescribeTable<apps::test::TestTable>).table.name,
            "test_table");
}

// The read by key is written once, with the mapping; a table without a primary key has none,
// and reading it by key fails in the runner instead.
TEST(MappingCacheTest, WritesTheReadByKeyOnce) {
  MappingCache cache;
  EXPECT_EQ(
      cache.Get(typeid(apps::test::TestTable), &DescribeTable<apps::test::TestTable>).select_by_key,
      "SELECT `id`, `name`, `location`, `salary` FROM `test_table` WHERE `id`=?");
  EXPECT_EQ(cache.Get(typeid(int),
                      [] {
                        return TableDescription{"keyless", {}};
                      })
                .select_by_key,
            "");
}

}  // namespace
}  // namespace orm
