// The indexes a model's annotations ask for, made by the schema synchronisation, and the
// annotations it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "orm/database_engine.h"
#include "orm/duplicate_key.h"
#include "unit/orm/scratch_database.h"

namespace orm {
namespace {

using test_db::RootEngine;
using test_db::RunAsRoot;
using test_db::ScratchDatabase;

// Member asks for a unique index, a plain one, both on one field, and one on its primary key,
// which has its own.
struct Member {
  std::int64_t Id = 0;
  std::string Name;
  std::int64_t Team = 0;
  std::string Email;
  std::string Bio;

  static constexpr std::string_view kRecordName = "Member";
  static constexpr auto kFields = std::tuple{
      orm::Field{"Id", &Member::Id, "index"},
      orm::Field{"Name", &Member::Name, "unique"},
      orm::Field{"Team", &Member::Team, "index"},
      orm::Field{"Email", &Member::Email, "not null unique index"},
      orm::Field{"Bio", &Member::Bio, "text"},
  };
};

// Typo misspells an annotation word.
struct Typo {
  std::int64_t Id = 0;
  std::string Name;

  static constexpr std::string_view kRecordName = "Typo";
  static constexpr auto kFields =
      std::tuple{orm::Field{"Id", &Typo::Id}, orm::Field{"Name", &Typo::Name, "not null uniqe"}};
};

constexpr const char* kTypoRefusal =
    "orm: model Typo refused: field Name: unknown annotation word \"uniqe\" (known: a SQL type "
    "name, not null, null, unique, index)";

// The indexes the account's member table has, each "NAME unique|plain COLUMN", sorted.
std::vector<std::string> Indexes(const ScratchDatabase& db) {
  base::Result<Rows> rows = RootEngine().Query(
      "SELECT CONCAT(INDEX_NAME, IF(NON_UNIQUE = 0, ' unique ', ' plain '), COLUMN_NAME) FROM "
      "INFORMATION_SCHEMA.STATISTICS WHERE TABLE_SCHEMA = ? AND TABLE_NAME = 'member'",
      db.Name());
  if (!rows) return {"error: " + rows.Err().message};
  std::vector<std::string> indexes;
  for (const auto& row : rows->rows) indexes.push_back(row[0].value_or("NULL?"));
  std::sort(indexes.begin(), indexes.end());
  return indexes;
}

const std::vector<std::string> kMemberIndexes = {
    "PRIMARY unique id",
    "idx_team plain team",
    "uniq_email unique email",
    "uniq_name unique name",
};

TEST(IndexSync, NewTableGetsTheIndexesItsFieldsAskFor) {
  ScratchDatabase db;
  std::unique_ptr<DatabaseEngine> engine = ScratchDatabase::Open(db.Source());
  const base::Result<void> synced = engine->SyncSchema<Member>();
  ASSERT_TRUE(synced) << synced.Err().message;
  EXPECT_EQ(Indexes(db), kMemberIndexes);
}

TEST(IndexSync, SecondSyncOnlyChecks) {
  ScratchDatabase db;
  std::unique_ptr<DatabaseEngine> engine = ScratchDatabase::Open(db.Source());
  ASSERT_TRUE(engine->SyncSchema<Member>());
  const int alters = db.Count("Execute", "ALTER TABLE");
  EXPECT_EQ(alters, 3) << "ALTER TABLE statements of the first sync; want one per index";
  const base::Result<void> again = ScratchDatabase::Open(db.Source())->SyncSchema<Member>();
  ASSERT_TRUE(again) << again.Err().message;
  EXPECT_EQ(db.Count("Execute", "ALTER TABLE"), alters) << "the second sync altered the table";
  EXPECT_EQ(db.Count("Execute", "SELECT `INDEX_NAME`"), 6) << "index checks of two syncs";
  EXPECT_EQ(Indexes(db), kMemberIndexes);
}

// A table made before its fields asked for indexes gets the missing ones; an index of the
// expected name stays as it is, even on another column, and so does the site's own.
TEST(IndexSync, MissingIndexesAreAddedOthersLeftAlone) {
  ScratchDatabase db;
  const std::string table = "`" + db.Name() + "`.`member`";
  RunAsRoot("CREATE TABLE " + table +
            " (`id` BIGINT(20) PRIMARY KEY AUTO_INCREMENT NOT NULL, `name` VARCHAR(255) NULL, "
            "`team` BIGINT(20) NULL, `email` VARCHAR(255) NOT NULL, `bio` TEXT NULL, "
            "INDEX `uniq_name` (`team`), INDEX `by_bio` (`bio`(10)))");
  RunAsRoot("INSERT INTO " + table + " (`name`, `team`, `email`) VALUES ('ann', 1, 'a@x')");
  const base::Result<void> synced = ScratchDatabase::Open(db.Source())->SyncSchema<Member>();
  ASSERT_TRUE(synced) << synced.Err().message;
  EXPECT_EQ(Indexes(db), (std::vector<std::string>{
                             "PRIMARY unique id",
                             "by_bio plain bio",
                             "idx_team plain team",
                             "uniq_email unique email",
                             "uniq_name plain team",
                         }));
  base::Result<Rows> rows = RootEngine().Query("SELECT `name` FROM " + table);
  ASSERT_TRUE(rows) << rows.Err().message;
  EXPECT_EQ(rows->rows.size(), 1u);
}

TEST(IndexSync, RowsSharingAValueAreASyncError) {
  ScratchDatabase db;
  const std::string table = "`" + db.Name() + "`.`member`";
  RunAsRoot("CREATE TABLE " + table +
            " (`id` BIGINT(20) PRIMARY KEY AUTO_INCREMENT NOT NULL, `name` VARCHAR(255) NULL, "
            "`team` BIGINT(20) NULL, `email` VARCHAR(255) NOT NULL, `bio` TEXT NULL)");
  RunAsRoot("INSERT INTO " + table +
            " (`name`, `email`) VALUES ('ann', 'a@x'), ('bob', 'b@x'), ('ann', 'c@x')");
  std::unique_ptr<DatabaseEngine> engine = ScratchDatabase::Open(db.Source());
  for (int attempt = 1; attempt <= 2; ++attempt) {
    const base::Result<void> synced = engine->SyncSchema<Member>();
    ASSERT_FALSE(synced) << "sync " << attempt << " succeeded; want the duplicates named";
    EXPECT_EQ(synced.Err().message,
              "orm: table member: unique index uniq_name on column name not created: the column "
              "holds 'ann' more than once");
    EXPECT_FALSE(IsDuplicateKey(synced.Err())) << "a sync error passes for an insert's duplicate";
  }
  // The rows are left as they were.
  base::Result<Rows> rows = RootEngine().Query("SELECT COUNT(*) FROM " + table);
  ASSERT_TRUE(rows) << rows.Err().message;
  EXPECT_EQ(rows->rows.at(0).at(0), "3");
}

TEST(IndexSync, UnknownAnnotationWordIsRefusedAtRegistration) {
  ScratchDatabase db;
  std::unique_ptr<DatabaseEngine> engine = ScratchDatabase::Open(db.Source());
  testing::internal::CaptureStderr();
  const base::Result<void> registered = engine->RegisterModel<Typo>();
  const std::string logged = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(registered) << "RegisterModel<Typo>() succeeded; want the refusal";
  EXPECT_EQ(registered.Err().message, kTypoRefusal);
  EXPECT_NE(logged.find(kTypoRefusal), std::string::npos) << "standard log: " << logged;

  Typo typo{0, "ann"};
  const base::Result<std::int64_t> inserted = engine->Insert(typo);
  ASSERT_FALSE(inserted) << "Insert of a refused model gave id " << *inserted;
  EXPECT_EQ(inserted.Err().message, kTypoRefusal);
  const base::Result<void> synced = engine->SyncSchema<Typo>();
  ASSERT_FALSE(synced) << "SyncSchema of a refused model succeeded";
  EXPECT_EQ(synced.Err().message, kTypoRefusal);
  EXPECT_EQ(db.Log(), std::vector<test_db::LogEntry>{}) << "statements sent for a refused model";
}

}  // namespace
}  // namespace orm
