#include "orm/table_mapping.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "apps/test/models.h"

namespace orm {
namespace {

// Each ASCII capital after the first character gets an underscore before it and is lowered, so a
// run of capitals is split letter by letter: "HTTPServer" gives "h_t_t_p_server". Letters outside
// ASCII pass through untouched, which is why "Ünïcode9Name" keeps its capital Ü and changes only
// at the N.
TEST(SnakeCaseTest, Names) {
  const struct {
    std::string input;
    std::string want;
  } tests[] = {
      {"TestTable", "test_table"},
      {"Id", "id"},
      {"Location", "location"},
      {"HTTPServer", "h_t_t_p_server"},
      {"already_snake", "already_snake"},
      {"aB", "a_b"},
      {"X", "x"},
      {"", ""},
      {"Ünïcode9Name", "Ünïcode9_name"},
  };
  for (const auto& test : tests) {
    EXPECT_EQ(SnakeCase(test.input), test.want)
        << "SnakeCase(\"" << test.input << "\") = \"" << SnakeCase(test.input) << "\"; want \""
        << test.want << "\"";
  }
}

TEST(DescribeTableTest, TestTable) {
  // The last flag of each column is nullable. It is false for id because it is the key, and false
  // for location because the column is declared NOT NULL.
  const TableDescription want{"test_table",
                              {
                                  {"id", {"BIGINT", 0}, true, true, false},
                                  {"name", {"VARCHAR", 255}, false, false, true},
                                  {"location", {"LONGTEXT", 0}, false, false, false},
                                  {"salary", {"BIGINT", 0}, false, false, true},
                              }};
  EXPECT_EQ(DescribeTable<apps::test::TestTable>(), want);
}

TEST(DescribeTableTest, Annotations) {
  const struct {
    FieldKind kind;
    std::string annotation;
    SqlType want_type;
    bool want_nullable;
    bool want_unique = false;
    bool want_indexed = false;
  } tests[] = {
      {FieldKind::kText, "", {"VARCHAR", 255}, true},
      {FieldKind::kInteger, "", {"BIGINT", 0}, true},
      {FieldKind::kFloat, "", {"DOUBLE", 0}, true},
      {FieldKind::kBoolean, "", {"BOOLEAN", 0}, true},
      {FieldKind::kBoolean, "tinyint not null", {"TINYINT", 0}, false},
      {FieldKind::kTime, "", {"DATETIME", 6}, true},
      {FieldKind::kTime, "datetime not null", {"DATETIME", 0}, false},
      {FieldKind::kText, "longtext not null", {"LONGTEXT", 0}, false},
      {FieldKind::kText, "LongText NOT Null", {"LONGTEXT", 0}, false},
      {FieldKind::kText, "  not \t null  ", {"VARCHAR", 255}, false},
      {FieldKind::kText, "not null text", {"TEXT", 0}, false},
      {FieldKind::kText, "null", {"VARCHAR", 255}, true},
      {FieldKind::kText, "not null null", {"VARCHAR", 255}, true},
      {FieldKind::kText, "null not", {"VARCHAR", 255}, true},
      {FieldKind::kText, "varchar", {"VARCHAR", 0}, true},
      {FieldKind::kInteger, "int", {"INT", 0}, true},
      {FieldKind::kText, "unique", {"VARCHAR", 255}, true, true, false},
      {FieldKind::kText, "not null UNIQUE", {"VARCHAR", 255}, false, true, false},
      {FieldKind::kInteger, "index", {"BIGINT", 0}, true, false, true},
      {FieldKind::kTime, "Index not null", {"DATETIME", 6}, false, false, true},
      {FieldKind::kText, "unique index", {"VARCHAR", 255}, true, true, true},
      // A word the mapping does not know changes nothing here; registration refuses it.
      {FieldKind::kText, "notnull uniqe", {"VARCHAR", 255}, true},
  };
  for (const auto& test : tests) {
    const FieldSpec field{"Field", test.kind, test.annotation};
    const ColumnDescription got = DescribeTable("t", {&field, 1}).columns.at(0);
    EXPECT_TRUE(got.type == test.want_type && got.nullable == test.want_nullable &&
                got.unique == test.want_unique && got.indexed == test.want_indexed)
        << "annotation \"" << test.annotation << "\" gives " << got.type.name << "("
        << got.type.length << ") nullable " << got.nullable << " unique " << got.unique
        << " indexed " << got.indexed << "; want " << test.want_type.name << "("
        << test.want_type.length << ") nullable " << test.want_nullable << " unique "
        << test.want_unique << " indexed " << test.want_indexed;
  }
}

TEST(CheckAnnotationsTest, RefusesWordsItDoesNotKnow) {
  const struct {
    std::string annotation;
    std::string want_error;  // empty: accepted
  } tests[] = {
      {"", ""},
      {"longtext not null", ""},
      {"TEXT Not Null unique index", ""},
      {"null", ""},
      {"uniqe", "orm: model Account refused: field Name: unknown annotation word \"uniqe\""},
      {"not null Indexed", "field Name: unknown annotation word \"Indexed\""},
      {"varchar(64)", "unknown annotation word \"varchar(64)\""},
      {"notnull", "unknown annotation word \"notnull\""},
      {"primary key", "unknown annotation word \"primary\""},
  };
  for (const auto& test : tests) {
    const FieldSpec fields[] = {{"Id", FieldKind::kInteger, ""},
                                {"Name", FieldKind::kText, test.annotation}};
    const base::Result<void> checked = CheckAnnotations("Account", fields);
    if (test.want_error.empty()) {
      EXPECT_TRUE(checked) << "CheckAnnotations(\"" << test.annotation
                           << "\") = " << checked.Err().message << "; want it accepted";
    } else if (checked) {
      ADD_FAILURE() << "CheckAnnotations(\"" << test.annotation << "\") accepted it; want \""
                    << test.want_error << "\"";
    } else {
      EXPECT_NE(checked.Err().message.find(test.want_error), std::string::npos)
          << "CheckAnnotations(\"" << test.annotation << "\") = " << checked.Err().message
          << "; want it to hold \"" << test.want_error << "\"";
    }
  }
}

TEST(CheckAnnotationsTest, TheDemoTableIsAccepted) {
  const base::Result<void> checked = CheckAnnotations<apps::test::TestTable>();
  EXPECT_TRUE(checked) << checked.Err().message;
}

// Both the exact name and the kind count: "ID" and a text "Id" are ordinary columns.
TEST(DescribeTableTest, OnlyAnIntegerNamedIdIsThePrimaryKey) {
  const struct {
    FieldSpec field;
    bool want_key;
  } tests[] = {
      {{"Id", FieldKind::kInteger, ""}, true},      {{"Id", FieldKind::kInteger, "null"}, true},
      {{"Id", FieldKind::kText, ""}, false},        {{"ID", FieldKind::kInteger, ""}, false},
      {{"UserId", FieldKind::kInteger, ""}, false},
  };
  for (const auto& test : tests) {
    const ColumnDescription got = DescribeTable("t", {&test.field, 1}).columns.at(0);
    // All three properties must hold together, so an integer Id annotated "null" still has to come
    // out as not nullable.
    const bool key = got.primary_key && got.auto_increment && !got.nullable;
    EXPECT_EQ(key, test.want_key) << "field " << test.field.name << ": primary key " << key
                                  << "; want " << test.want_key;
  }
}

// Has a kTableName that differs from the snake case of its record name, and no field named Id.
struct Invoice {
  std::int64_t Number = 0;
  double Total = 0;

  static constexpr std::string_view kRecordName = "Invoice";
  static constexpr std::string_view kTableName = "billing_invoices";
  static constexpr auto kFields = std::tuple{
      orm::Field{"Number", &Invoice::Number},
      orm::Field{"Total", &Invoice::Total},
  };
};

TEST(DescribeTableTest, RecordMayNameItsTable) {
  const TableDescription got = DescribeTable<Invoice>();
  EXPECT_EQ(got.name, "billing_invoices");
  // Number is an integer but is not called Id, so the table has no key column and the lookup gives
  // a null pointer. Callers have to allow for that.
  EXPECT_EQ(got.PrimaryKey(), nullptr);
}

// Empty text and a zero number are values here, not NULL.
TEST(FieldValuesTest, ReadsFieldsInOrder) {
  const apps::test::TestTable record{7, "Ann", "", 0};
  const std::vector<Value> want = {Value(7), Value("Ann"), Value(""), Value(0)};
  EXPECT_EQ(FieldValues(record), want);
}

// Mixes plain and optional fields. Without a kTableName, its table name comes from the record
// name: "Reading" gives "reading".
struct Reading {
  std::int64_t Id = 0;
  bool Calibrated = false;
  std::optional<double> Celsius;
  std::optional<std::string> Note;
  std::optional<bool> Checked;

  static constexpr std::string_view kRecordName = "Reading";
  static constexpr auto kFields = std::tuple{
      orm::Field{"Id", &Reading::Id},           orm::Field{"Calibrated", &Reading::Calibrated},
      orm::Field{"Celsius", &Reading::Celsius}, orm::Field{"Note", &Reading::Note, "text"},
      orm::Field{"Checked", &Reading::Checked},
  };
};

// The optional wrapper does not affect the column: Calibrated and Checked get the same nullable
// BOOLEAN. An annotation works on an optional as on a plain field, so Note becomes TEXT instead of
// VARCHAR(255).
TEST(DescribeTableTest, OptionalFieldsTakeTheirValueTypesColumn) {
  const TableDescription want{"reading",
                              {
                                  {"id", {"BIGINT", 0}, true, true, false},
                                  {"calibrated", {"BOOLEAN", 0}, false, false, true},
                                  {"celsius", {"DOUBLE", 0}, false, false, true},
                                  {"note", {"TEXT", 0}, false, false, true},
                                  {"checked", {"BOOLEAN", 0}, false, false, true},
                              }};
  EXPECT_EQ(DescribeTable<Reading>(), want);
}

// Only an optional without a value reads as NULL. One that holds 0.0, "" or false gives that
// value, as the second case shows. Booleans are carried as the integers 0 and 1.
TEST(FieldValuesTest, EmptyOptionalsAreNull) {
  struct Case {
    Reading record;
    std::vector<Value> want;
  };
  const std::vector<Case> tests = {
      {{0, false, std::nullopt, std::nullopt, std::nullopt},
       {Value(0), Value(0), Value(), Value(), Value()}},
      {{3, true, 0.0, "", false}, {Value(3), Value(1), Value(0.0), Value(""), Value(0)}},
      {{4, false, -1.5, "n", true}, {Value(4), Value(0), Value(-1.5), Value("n"), Value(1)}},
  };
  for (const auto& test : tests) {
    EXPECT_EQ(FieldValues(test.record), test.want)
        << "FieldValues(Reading{" << test.record.Id << ", ...}) differs";
  }
}

}  // namespace
}  // namespace orm
