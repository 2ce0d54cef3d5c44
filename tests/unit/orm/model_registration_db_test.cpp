// Models registered with the engine while the database refuses the engine's account, then
// used once it lets the account in again.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "orm/database_engine.h"
#include "unit/orm/account_refusal.h"
#include "unit/orm/scratch_database.h"

namespace orm {
namespace {

using test_db::AdmitAccount;
using test_db::RefuseAccount;
using test_db::RootEngine;
using test_db::ScratchDatabase;

// The model all tests here use. Its table is looked up under the lower-case name note, not under
// the record name as written.
struct Note {
  std::int64_t Id = 0;
  std::string Text;

  static constexpr std::string_view kRecordName = "Note";
  static constexpr auto kFields =
      std::tuple{orm::Field{"Id", &Note::Id}, orm::Field{"Text", &Note::Text}};
};

// Asks as root, because the scratch account may be refused at that moment and the answer must not
// depend on it. A failed lookup is reported as a test failure and then counts as no table.
bool NoteTableExists(const ScratchDatabase& db) {
  base::Result<Rows> found = RootEngine().Query(
      "SELECT 1 FROM `INFORMATION_SCHEMA`.`TABLES` WHERE `TABLE_SCHEMA` = ? AND `TABLE_NAME` = "
      "'note'",
      db.Name());
  EXPECT_TRUE(found) << found.Err().message;
  return found && !found->rows.empty();
}

// TableChecks counts the synchronisation's first statement among the account's statements.
int TableChecks(const ScratchDatabase& db) {
  // Each synchronisation prepares this statement once, so the number of matching log entries is
  // the number of synchronisations that reached the server.
  int checks = 0;
  for (const test_db::LogEntry& entry : db.Log()) {
    if (entry.command == "Prepare" && entry.argument.starts_with("SELECT `TABLE_NAME` from")) {
      ++checks;
    }
  }
  return checks;
}

// Use is one use of the model, through the engine or a transaction of it.
using Use = std::function<base::Result<void>(DatabaseEngine&)>;

// Drops the value and keeps only success or the error, so calls with different result types all
// fit the one signature of Use.
template <class T>
base::Result<void> Outcome(const base::Result<T>& result) {
  if (!result) return result.Err();
  return {};
}

struct UseCase {
  std::string name;
  Use use;
};

// Lists every way of using the model that the tests try. Where a case starts on a new, empty
// table, Get, Delete and UpdateRows name an Id that is not there, and the tests still want
// success: a missing row is not an error.
const std::vector<UseCase>& Uses() {
  static const std::vector<UseCase> uses = {
      {"Insert",
       [](DatabaseEngine& engine) {
         Note note{0, "hello"};
         return Outcome(engine.Insert(note));
       }},
      {"Get", [](DatabaseEngine& engine) { return Outcome(engine.Get<Note>(1)); }},
      {"Find", [](DatabaseEngine& engine) { return Outcome(engine.Find<Note>("")); }},
      {"Count", [](DatabaseEngine& engine) { return Outcome(engine.Count<Note>("")); }},
      {"Delete", [](DatabaseEngine& engine) { return Outcome(engine.Delete<Note>(1)); }},
      {"UpdateRows",
       [](DatabaseEngine& engine) { return Outcome(engine.UpdateRows(Note{1, "changed"})); }},
      {"Insert in a transaction",
       [](DatabaseEngine& engine) -> base::Result<void> {
         // The insert's own error is returned without a commit, so a refusal met inside the
         // transaction reaches the caller with its message intact.
         Transaction transaction = engine.Begin();
         Note note{0, "hello"};
         if (base::Result<std::int64_t> id = transaction.Insert(note); !id) return id.Err();
         return transaction.Commit();
       }},
  };
  return uses;
}

TEST(ModelRegistration, RefusedAtStartSynchronisedBeforeTheFirstUseOnceLetIn) {
  for (const UseCase& c : Uses()) {
    SCOPED_TRACE(c.name);
    // A new database for each use, since the table must be missing when that use first runs. The
    // account is refused before the engine is opened, so the engine has no earlier connection that
    // could still work.
    ScratchDatabase db;
    RefuseAccount(db);
    std::unique_ptr<DatabaseEngine> engine = ScratchDatabase::Open(db.Source());

    base::Result<void> registered = engine->RegisterModel<Note>();
    ASSERT_FALSE(registered) << "RegisterModel<Note>() succeeded; want the refusal";
    // The registration failed, yet the model stays known to the engine. The use must therefore
    // fail with the refusal itself, not with an error about a missing table.
    base::Result<void> refused = c.use(*engine);
    ASSERT_FALSE(refused) << c.name << " succeeded while the account was refused";
    EXPECT_NE(refused.Err().message.find("Access denied"), std::string::npos)
        << c.name << " while refused: " << refused.Err().message;
    EXPECT_FALSE(NoteTableExists(db));

    AdmitAccount(db);
    // Runs on the same engine with no second RegisterModel, so the table can only come from the
    // synchronisation that this use sets off.
    base::Result<void> first = c.use(*engine);
    EXPECT_TRUE(first) << c.name << " once let in: " << first.Err().message;
    EXPECT_TRUE(NoteTableExists(db)) << "no table after " << c.name;
    base::Result<void> second = c.use(*engine);
    EXPECT_TRUE(second) << c.name << " again: " << second.Err().message;
    // The refused attempts ended at log-in and prepared nothing, so they leave no entry. The first
    // use after admission adds one and the second adds none.
    EXPECT_EQ(TableChecks(db), 1) << "table checks after two uses; want 1";
  }
}

TEST(ModelRegistration, ReachableAtStartSynchronisesOnlyThere) {
  ScratchDatabase db;
  std::unique_ptr<DatabaseEngine> engine = ScratchDatabase::Open(db.Source());
  base::Result<void> registered = engine->RegisterModel<Note>();
  ASSERT_TRUE(registered) << registered.Err().message;
  EXPECT_TRUE(NoteTableExists(db));
  // The seven uses run on one engine and one table. Registration has already made its check, so
  // the count below must still be 1 after all of them.
  for (const UseCase& c : Uses()) {
    base::Result<void> used = c.use(*engine);
    EXPECT_TRUE(used) << c.name << ": " << used.Err().message;
  }
  EXPECT_EQ(TableChecks(db), 1) << "table checks; want only the registration's";
}

// A model that was never registered is used as it always was: no synchronisation, and the
// server's error for the missing table.
TEST(ModelRegistration, UnregisteredModelIsNotSynchronised) {
  ScratchDatabase db;
  std::unique_ptr<DatabaseEngine> engine = ScratchDatabase::Open(db.Source());
  base::Result<std::uint64_t> counted = engine->Count<Note>("");
  // The value is read only when this assertion fails, which is when the count succeeded and a
  // value exists.
  ASSERT_FALSE(counted) << "Count<Note>() = " << *counted << "; want the missing table's error";
  EXPECT_NE(counted.Err().message.find("doesn't exist"), std::string::npos)
      << counted.Err().message;
  EXPECT_FALSE(NoteTableExists(db));
}

}  // namespace
}  // namespace orm
