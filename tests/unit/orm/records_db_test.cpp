/*
 * Runs typed records through the engine against a real server and checks what comes back, from
 * inserts and lookups to counts and deletes. Each test starts with a new scratch database in which
 * the fixture has already created the sample table, so ids and counts start afresh. Where the
 * engine alone cannot produce a state, such as NULLs or a column of the wrong type, the test sets
 * it up as root. One test reads the server's log instead, to see the statements as they were
 * prepared.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "orm/database_engine.h"
#include "unit/orm/scratch_database.h"

namespace orm {
namespace {

using test_db::LogEntry;
using test_db::RunAsRoot;
using test_db::ScratchDatabase;

// Sample has a field of every kind the mapping knows, plain and optional.
struct Sample {
  // An Id of 0 asks the server for a number: the insert then leaves out the id column, and Insert
  // writes the new number back here. Any other value tried here is stored as given.
  std::int64_t Id = 0;
  std::string Label;
  std::int64_t Amount = 0;
  double Ratio = 0;
  bool Done = false;
  // An optional field keeps NULL apart from an empty or zero value, which the plain fields above
  // cannot do.
  std::optional<std::string> Note;
  std::optional<std::int64_t> Rank;
  std::optional<double> Weight;
  std::optional<bool> Seen;
  TimePoint At;
  std::optional<TimePoint> Due;

  static constexpr std::string_view kRecordName = "Sample";
  // The order here is the order of the columns in the SELECT and INSERT statements that
  // StatementsArePreparedWithPlaceholders expects, so moving a field changes that test too. Label
  // and Note ask for longtext because FieldsRoundTrip stores 65539 and 70000 bytes in them, more
  // than the 65535 a TEXT column holds.
  static constexpr auto kFields = std::tuple{
      orm::Field{"Id", &Sample::Id},         orm::Field{"Label", &Sample::Label, "longtext"},
      orm::Field{"Amount", &Sample::Amount}, orm::Field{"Ratio", &Sample::Ratio},
      orm::Field{"Done", &Sample::Done},     orm::Field{"Note", &Sample::Note, "longtext"},
      orm::Field{"Rank", &Sample::Rank},     orm::Field{"Weight", &Sample::Weight},
      orm::Field{"Seen", &Sample::Seen},     orm::Field{"At", &Sample::At},
      orm::Field{"Due", &Sample::Due},
  };

  // Compares every field, doubles included, without a tolerance, so a value such as 1.0 / 3.0 has
  // to survive the database bit for bit.
  friend bool operator==(const Sample&, const Sample&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Sample& s) {
    // Takes any of the optional fields but Due, which needs TimeText. An empty one prints as
    // nullopt, so a failure message tells a missing number from a 0.
    const auto show = [](const auto& v) -> std::string {
      if (!v) return "nullopt";
      std::ostringstream text;
      text << *v;
      return text.str();
    };
    // Labels over 40 bytes are replaced by "(long)", or the 64 KiB label of one case would fill
    // the failure message.
    return out << "Sample{" << s.Id << ", \"" << (s.Label.size() > 40 ? "(long)" : s.Label)
               << "\", " << s.Amount << ", " << s.Ratio << ", " << s.Done << ", " << show(s.Note)
               << ", " << show(s.Rank) << ", " << show(s.Weight) << ", " << show(s.Seen) << ", "
               << TimeText(s.At) << ", " << (s.Due ? TimeText(*s.Due) : "nullopt") << "}";
  }
};

// Keyless names its table and has no primary key.
struct Keyless {
  std::string Word;

  static constexpr std::string_view kRecordName = "Keyless";
  // The blanks make the name valid in SQL only when it is quoted. Errors name the table by this
  // text, not by kRecordName, as the last test checks.
  static constexpr std::string_view kTableName = "no key here";
  static constexpr auto kFields = std::tuple{orm::Field{"Word", &Keyless::Word}};
};

// Moment is the moment that many seconds and microseconds after the epoch.
TimePoint Moment(std::int64_t secs, std::int64_t micros) {
  // Negative seconds reach before 1970, and the microseconds are still added forwards: Moment(-1,
  // 0) is one second before the epoch, while Moment(-1, 250) would be 250 microseconds later than
  // that.
  return TimePoint(std::chrono::seconds(secs) + std::chrono::microseconds(micros));
}

// Labelled is a sample with only its id and label set.
Sample Labelled(std::string label, std::int64_t id = 0) {
  Sample sample;
  sample.Id = id;
  sample.Label = std::move(label);
  return sample;
}

// Gives each test its own database with the sample table in place. The schema statements run in
// SetUp land in the same log that tests read, so a test of the log has to filter them out.
class RecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = ScratchDatabase::Open(scratch_.Source());
    const base::Result<void> synced = engine_->SyncSchema<Sample>();
    ASSERT_TRUE(synced) << synced.Err().message;
  }

  // Table is the scratch database's `sample` table, named for statements run as root.
  std::string Table() const { return "`" + scratch_.Name() + "`.`sample`"; }

  // Declared before engine_ so that it is destroyed after it: the engine goes first, and only then
  // are the database and account dropped.
  ScratchDatabase scratch_;
  std::unique_ptr<DatabaseEngine> engine_;
};

TEST_F(RecordsTest, FieldsRoundTrip) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // The cases go to the edges of each type. "zeros in optionals" must come back as present zeros,
  // not as nullopt. The times in "extremes" are the last second of the year 9999 and the first of
  // the year 1000, the ends of MySQL's DATETIME range, with microseconds added. Other cases hold
  // quotes, a NUL byte and text longer than 64 KiB.
  const Sample tests[] = {
      Labelled(""),
      {0, "plain", 1, 0.5, true, "a note", 3, 2.25, true, Moment(1709211909, 250),
       Moment(1709211910, 0)},
      {0, "zeros in optionals", 0, 0, false, "", 0, 0.0, false, TimePoint(), TimePoint()},
      {0, "extremes", kMax, -1e300, true, std::nullopt, kMin, 1e-300, std::nullopt,
       Moment(253402300799, 999999), Moment(-30610224000, 1)},
      {0, "thirds", -1, 1.0 / 3.0, false, std::nullopt, std::nullopt, -2.0 / 3.0, false,
       Moment(-1, 0), std::nullopt},
      {0, "Grüße, 日本 \xF0\x9F\x8E\x89\xF0\x9F\x91\x8B", 0, 0, false,
       "emoji \xF0\x9F\x98\x80 in a note", std::nullopt, std::nullopt, std::nullopt, TimePoint(),
       std::nullopt},
      {0, "it's \"quoted\" `back` \\ ?; DROP TABLE sample; --", 0, 0, false,
       std::string("nul\0byte", 8), std::nullopt, std::nullopt, std::nullopt, TimePoint(),
       std::nullopt},
      {0, std::string(64 * 1024 + 3, 'x'), 0, 0, false, std::string(70000, 'y'), std::nullopt,
       std::nullopt, std::nullopt, TimePoint(), std::nullopt},
  };
  std::int64_t last_id = 0;
  for (const Sample& test : tests) {
    // The case is const and Insert sets the record's Id, so it works on a copy.
    Sample record = test;
    const base::Result<std::int64_t> id = engine_->Insert(record);
    ASSERT_TRUE(id) << "Insert(" << test << "): " << id.Err().message;
    // Ids must rise from case to case. As last_id starts at 0, the first one must be above 0 as
    // well.
    EXPECT_GT(*id, last_id) << "Insert(" << test << ") = " << *id << "; want a new id";
    EXPECT_EQ(record.Id, *id) << "Insert(" << test << ") left the record's Id at " << record.Id;
    last_id = *id;

    const base::Result<std::optional<Sample>> got = engine_->Get<Sample>(*id);
    ASSERT_TRUE(got) << "Get(" << *id << "): " << got.Err().message;
    ASSERT_TRUE(got->has_value()) << "Get(" << *id << ") found nothing";
    // Compares with record, not test, because test still has the Id 0 it was written with.
    EXPECT_EQ(**got, record) << "Get(" << *id << ") = " << **got << "; want " << record;
  }
}

TEST_F(RecordsTest, TextThatIsNotUtf8IsRefusedNotStored) {
  // The second label stops three bytes into a four-byte character; the other two hold bytes that
  // never occur in valid UTF-8.
  for (const std::string label : {"\xFF\xFE", "cut \xF0\x9F\x98", "\xC0\xAF"}) {
    Sample record = Labelled(label);
    const base::Result<std::int64_t> id = engine_->Insert(record);
    // The message reads *id only if the expectation fails, which is exactly when there is an id to
    // read.
    EXPECT_FALSE(id) << "Insert(label " << testing::PrintToString(label) << ") = " << *id
                     << "; want an error";
    EXPECT_EQ(record.Id, 0) << "a refused Insert set the Id";
  }
  // An error alone does not show that nothing was written, so the row count is checked too.
  const base::Result<std::uint64_t> stored = engine_->Count<Sample>("");
  ASSERT_TRUE(stored) << stored.Err().message;
  EXPECT_EQ(*stored, 0u);
}

TEST_F(RecordsTest, NullReadsAsZeroOrNullopt) {
  // Names only the id and leaves the other columns to their defaults. The engine's Insert cannot
  // make such a row, as it binds a value for each of them.
  RunAsRoot("INSERT INTO " + Table() + " (id) VALUES (5)");
  const base::Result<std::optional<Sample>> got = engine_->Get<Sample>(5);
  ASSERT_TRUE(got) << got.Err().message;
  ASSERT_TRUE(got->has_value());
  // Plain fields fall back to empty text, 0, false and the epoch, while the optional ones stay
  // nullopt.
  const Sample want{
      5,           "",          0, 0, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
      TimePoint(), std::nullopt};
  EXPECT_EQ(**got, want) << "Get(5) = " << **got << "; want " << want;
}

TEST_F(RecordsTest, GetOfAMissingIdIsNullopt) {
  // The table is empty, so each lookup must succeed with nothing in it. A missing row is not an
  // error, and 0, which means "no id yet" to Insert, is an ordinary key to Get.
  for (const std::int64_t id : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}}) {
    const base::Result<std::optional<Sample>> got = engine_->Get<Sample>(id);
    ASSERT_TRUE(got) << "Get(" << id << "): " << got.Err().message;
    EXPECT_FALSE(got->has_value()) << "Get(" << id << ") = " << **got << "; want nullopt";
  }
}

TEST_F(RecordsTest, InsertKeepsAGivenIdAndNumbersOnFromIt) {
  Sample given = Labelled("given", 1000);
  const base::Result<std::int64_t> id = engine_->Insert(given);
  ASSERT_TRUE(id) << id.Err().message;
  EXPECT_EQ(*id, 1000);
  // This record has Id 0, so the server numbers it, going on from the highest id: 1000 + 1 = 1001.
  Sample next = Labelled("next");
  const base::Result<std::int64_t> next_id = engine_->Insert(next);
  ASSERT_TRUE(next_id) << next_id.Err().message;
  EXPECT_EQ(*next_id, 1001);
  EXPECT_EQ(next.Id, 1001);
  // The primary key refuses a second 1000, which must come back as an error and not overwrite the
  // first row.
  Sample again = Labelled("again", 1000);
  EXPECT_FALSE(engine_->Insert(again)) << "a second row with id 1000 was inserted";
}

TEST_F(RecordsTest, FindBindsItsValues) {
  // Several labels are pieces of SQL or a placeholder. They are inserted in this order, so their
  // ids rise with it and ORDER BY `id` DESC gives them in reverse.
  const std::string labels[] = {"it's", "x' OR '1'='1", "a", "b", "?", "\\"};
  for (const std::string& label : labels) {
    Sample record = Labelled(label);
    ASSERT_TRUE(engine_->Insert(record));
  }
  // The where text is put after WHERE as it stands, so a case that only orders or limits has to
  // begin with TRUE. The params fill its ? marks from left to right. want_count is separate
  // because the number of rows found can differ from the number counted.
  const struct {
    std::string where;
    std::vector<Value> params;
    std::vector<std::string> want;
    std::uint64_t want_count;
  } tests[] = {
      {"`label` = ?", {"it's"}, {"it's"}, 1},
      {"`label` = ?", {"x' OR '1'='1"}, {"x' OR '1'='1"}, 1},
      {"`label` = ?", {"' OR 1=1 -- "}, {}, 0},
      {"`label` = ?", {"?"}, {"?"}, 1},
      {"`label` = ?", {"\\"}, {"\\"}, 1},
      {"`label` IN (?, ?) ORDER BY `id` DESC", {"a", "b"}, {"b", "a"}, 2},
      {"`label` = ? OR `label` = ?", {"a", "'; DELETE FROM sample; --"}, {"a"}, 1},
      {"", {}, {"it's", "x' OR '1'='1", "a", "b", "?", "\\"}, 6},
      // LIMIT limits the one row COUNT(*) gives, not the rows counted.
      {"TRUE ORDER BY `id` DESC LIMIT ?", {2}, {"\\", "?"}, 6},
  };
  for (const auto& test : tests) {
    base::Result<std::vector<Sample>> found = engine_->Find<Sample>(test.where, test.params);
    ASSERT_TRUE(found) << "Find(\"" << test.where << "\"): " << found.Err().message;
    std::vector<std::string> got;
    for (const Sample& record : *found) got.push_back(record.Label);
    // Compares the labels in sequence, so a wrong order fails as well as a wrong set.
    EXPECT_EQ(got, test.want) << "Find(\"" << test.where << "\") found other rows";

    base::Result<std::uint64_t> counted = engine_->Count<Sample>(test.where, test.params);
    ASSERT_TRUE(counted) << "Count(\"" << test.where << "\"): " << counted.Err().message;
    EXPECT_EQ(*counted, test.want_count)
        << "Count(\"" << test.where << "\") = " << *counted << "; want " << test.want_count;
  }
  // Some of the values contained DELETE or OR clauses. All six rows still being there shows they
  // were taken as data.
  const base::Result<std::uint64_t> all = engine_->Count<Sample>("");
  ASSERT_TRUE(all) << all.Err().message;
  EXPECT_EQ(*all, std::size(labels)) << "a value changed the table";
}

TEST_F(RecordsTest, StatementsArePreparedWithPlaceholders) {
  // A long value in the log must not stop the log from being read.
  Sample record = Labelled(std::string(64 * 1024, 'z'));
  // These five calls must stay in the order of the statements in want, since the log is compared
  // entry by entry.
  ASSERT_TRUE(engine_->Insert(record));
  ASSERT_TRUE(engine_->Find<Sample>("`label` = ?", "it's"));
  ASSERT_TRUE(engine_->Count<Sample>("`amount` > ?", 1));
  ASSERT_TRUE(engine_->Get<Sample>(record.Id));
  ASSERT_TRUE(engine_->Delete<Sample>(record.Id));
  const std::string columns =
      "`id`, `label`, `amount`, `ratio`, `done`, `note`, `rank`, `weight`, `seen`, `at`, `due`";
  std::vector<std::string> prepared;
  for (const LogEntry& entry : scratch_.Log()) {
    // Only Prepare entries show the ? marks; Execute entries have the values filled in. The other
    // conditions drop what SyncSchema prepared in SetUp.
    if (entry.command == "Prepare" &&
        entry.argument.find("INFORMATION_SCHEMA") == std::string::npos &&
        !entry.argument.starts_with("CREATE") && !entry.argument.starts_with("ALTER")) {
      prepared.push_back(entry.argument);
    }
  }
  // The INSERT has ten columns and not eleven: record had Id 0, so `id` is left to the server.
  const std::vector<std::string> want = {
      "INSERT INTO `sample` (`label`, `amount`, `ratio`, `done`, `note`, `rank`, `weight`, "
      "`seen`, `at`, `due`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      "SELECT " + columns + " FROM `sample` WHERE `label` = ?",
      "SELECT COUNT(*) FROM `sample` WHERE `amount` > ?",
      "SELECT " + columns + " FROM `sample` WHERE `id`=?",
      "DELETE FROM `sample` WHERE `id`=?",
  };
  EXPECT_EQ(prepared, want);
}

TEST_F(RecordsTest, DeleteRemovesOneRow) {
  Sample first = Labelled("first");
  Sample second = Labelled("second");
  ASSERT_TRUE(engine_->Insert(first));
  ASSERT_TRUE(engine_->Insert(second));
  // The cases build on each other and cannot be reordered. Deleting first leaves 1 row, deleting
  // it again or an unknown id succeeds with 0 deleted and still 1 left, and deleting second leaves
  // 0.
  const struct {
    std::int64_t id;
    std::uint64_t want_deleted;
    std::uint64_t want_left;
  } tests[] = {
      {first.Id, 1, 1},
      {first.Id, 0, 1},
      {second.Id + 100, 0, 1},
      {second.Id, 1, 0},
  };
  for (const auto& test : tests) {
    const base::Result<std::uint64_t> deleted = engine_->Delete<Sample>(test.id);
    ASSERT_TRUE(deleted) << "Delete(" << test.id << "): " << deleted.Err().message;
    EXPECT_EQ(*deleted, test.want_deleted) << "Delete(" << test.id << ") = " << *deleted;
    const base::Result<std::uint64_t> left = engine_->Count<Sample>("");
    ASSERT_TRUE(left) << left.Err().message;
    EXPECT_EQ(*left, test.want_left) << "Count() after Delete(" << test.id << ") = " << *left;
  }
}

TEST_F(RecordsTest, ValuesTheFieldCannotHoldFailNamingTheColumn) {
  // The column was made for integers, so it must become TEXT before it can hold 'many'.
  RunAsRoot("ALTER TABLE " + Table() + " MODIFY `amount` TEXT");
  RunAsRoot("INSERT INTO " + Table() + " (id, amount) VALUES (9, 'many')");
  const base::Result<std::optional<Sample>> got = engine_->Get<Sample>(9);
  ASSERT_FALSE(got) << "Get(9) read \"many\" into an integer field";
  EXPECT_EQ(got.Err().message,
            "orm: column sample.amount holds \"many\", which its field cannot hold");
  // One row that cannot be read fails the whole Find; it is not skipped.
  EXPECT_FALSE(engine_->Find<Sample>(""));
}

TEST_F(RecordsTest, KeylessRecordsInsertAndFindButHaveNoGet) {
  // SetUp creates only the sample table, so this one has to be made here.
  ASSERT_TRUE(engine_->SyncSchema<Keyless>());
  Keyless word{"hello"};
  const base::Result<std::int64_t> id = engine_->Insert(word);
  ASSERT_TRUE(id) << id.Err().message;
  // With no id column there is no number to report, so a successful insert gives 0.
  EXPECT_EQ(*id, 0);
  const base::Result<std::vector<Keyless>> found = engine_->Find<Keyless>("`word` = ?", "hello");
  ASSERT_TRUE(found) << found.Err().message;
  EXPECT_EQ(found->size(), 1u);
  // Get and Delete compile for a record without a key and fail only when called, both with the
  // same message.
  const base::Result<std::optional<Keyless>> got = engine_->Get<Keyless>(1);
  const base::Result<std::uint64_t> deleted = engine_->Delete<Keyless>(1);
  ASSERT_FALSE(got) << "Get found a row by a key the table lacks";
  ASSERT_FALSE(deleted) << "Delete removed a row by a key the table lacks";
  for (const base::Error& error : {got.Err(), deleted.Err()}) {
    EXPECT_EQ(error.message, "orm: table no key here has no primary key");
  }
}

}  // namespace
}  // namespace orm
