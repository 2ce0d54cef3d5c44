// Concurrent first use of the engine's mapping cache: many threads ask a fresh engine for the
// table descriptions of several record types at the same moment, and all get the one stored
// description of each.
#include <gtest/gtest.h>

#include <cstdint>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "apps/test/models.h"
#include "orm/database_engine.h"
#include "orm/mysql/open_engine.h"
#include "orm/table_mapping.h"

namespace {

struct Invoice {
  std::int64_t Id = 0;
  std::string Customer;
  double Total = 0;

  static constexpr std::string_view kRecordName = "Invoice";
  static constexpr auto kFields = std::tuple{
      orm::Field{"Id", &Invoice::Id},
      orm::Field{"Customer", &Invoice::Customer, "text not null"},
      orm::Field{"Total", &Invoice::Total},
  };
};

constexpr std::size_t kThreads = 16;
constexpr int kEngines = 20;

TEST(MappingCacheConcurrency, FirstUseFromManyThreads) {
  for (int round = 0; round < kEngines; ++round) {
    auto opened = orm::OpenEngine(orm::kMysqlDriverName, "tcp:127.0.0.1:1*db/user/password");
    ASSERT_TRUE(opened.Ok()) << opened.Err().message;
    orm::DatabaseEngine& engine = **opened;
    std::latch start(static_cast<std::ptrdiff_t>(kThreads));
    std::vector<const orm::TableDescription*> tests(kThreads);
    std::vector<const orm::TableDescription*> invoices(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        // Half the threads start with the other type, so both are first used at once.
        if (i % 2 == 0) {
          tests[i] = &engine.Table<apps::test::TestTable>();
          invoices[i] = &engine.Table<Invoice>();
        } else {
          invoices[i] = &engine.Table<Invoice>();
          tests[i] = &engine.Table<apps::test::TestTable>();
        }
      });
    }
    for (std::thread& thread : threads) thread.join();

    const orm::TableDescription want_test = orm::DescribeTable<apps::test::TestTable>();
    const orm::TableDescription want_invoice = orm::DescribeTable<Invoice>();
    for (std::size_t i = 0; i < kThreads; ++i) {
      EXPECT_EQ(tests[i], tests[0]) << "thread " << i << " got another test_table entry";
      EXPECT_EQ(invoices[i], invoices[0]) << "thread " << i << " got another invoice entry";
      EXPECT_EQ(*tests[i], want_test) << "thread " << i;
      EXPECT_EQ(*invoices[i], want_invoice) << "thread " << i;
    }
  }
}

}  // namespace
