// Writes the server refuses for a value a unique index already holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "orm/database_engine.h"
#include "orm/duplicate_key.h"
#include "unit/orm/scratch_database.h"

namespace orm {
namespace {

using test_db::ScratchDatabase;

struct Account {
  std::int64_t Id = 0;
  std::string Name;
  std::string City;

  static constexpr std::string_view kRecordName = "Account";
  static constexpr auto kFields = std::tuple{
      orm::Field{"Id", &Account::Id},
      orm::Field{"Name", &Account::Name, "not null unique"},
      orm::Field{"City", &Account::City},
  };
};

template <class T>
base::Result<void> Outcome(const base::Result<T>& result) {
  if (!result) return result.Err();
  return {};
}

TEST(DuplicateKey, RefusedWriteNamesTheKey) {
  const struct {
    std::string name;
    std::function<base::Result<void>(DatabaseEngine&)> write;
    std::string want_key;
    std::string want_entry;
  } tests[] = {
      {"Insert",
       [](DatabaseEngine& db) {
         Account account{0, "ann", "Oslo"};
         return Outcome(db.Insert(account));
       },
       "uniq_name", "ann"},
      {"Insert of a name with a quote",
       [](DatabaseEngine& db) {
         Account account{0, "o'neil", ""};
         return Outcome(db.Insert(account));
       },
       "uniq_name", "o'neil"},
      {"Insert of a taken id",
       [](DatabaseEngine& db) {
         Account account{1, "carl", ""};
         return Outcome(db.Insert(account));
       },
       "PRIMARY", "1"},
      {"UpdateRows",
       [](DatabaseEngine& db) {
         return Outcome(db.UpdateRows(Account{2, "ann", ""}));
       },
       "uniq_name", "ann"},
      {"Insert in a transaction",
       [](DatabaseEngine& db) -> base::Result<void> {
         Transaction transaction = db.Begin();
         Account account{0, "bob", ""};
         base::Result<std::int64_t> inserted = transaction.Insert(account);
         EXPECT_TRUE(transaction.Rollback());
         return Outcome(inserted);
       },
       "uniq_name", "bob"},
      {"Exec",
       [](DatabaseEngine& db) {
         return Outcome(db.Exec("UPDATE `account` SET `name` = ? WHERE `id` = 1", "bob"));
       },
       "uniq_name", "bob"},
  };
  for (const auto& test : tests) {
    SCOPED_TRACE(test.name);
    ScratchDatabase scratch;
    std::unique_ptr<DatabaseEngine> db = ScratchDatabase::Open(scratch.Source());
    ASSERT_TRUE(db->SyncSchema<Account>());
    for (Account account :
         {Account{0, "ann", ""}, Account{0, "bob", ""}, Account{0, "o'neil", ""}}) {
      ASSERT_TRUE(db->Insert(account));
    }
    const base::Result<void> written = test.write(*db);
    ASSERT_FALSE(written) << test.name << " succeeded; want the duplicate refused";
    EXPECT_TRUE(IsDuplicateKey(written.Err())) << written.Err().message;
    const std::optional<DuplicateKey> duplicate = AsDuplicateKey(written.Err());
    ASSERT_TRUE(duplicate) << written.Err().message;
    EXPECT_EQ(duplicate->key, test.want_key) << written.Err().message;
    EXPECT_EQ(duplicate->entry, test.want_entry) << written.Err().message;
    // The refusal leaves the engine as it was.
    base::Result<std::uint64_t> count = db->Count<Account>("");
    ASSERT_TRUE(count) << count.Err().message;
    EXPECT_EQ(*count, 3u);
  }
}

}  // namespace
}  // namespace orm
