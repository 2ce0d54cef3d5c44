/*
 * Reads column texts into typed fields with ReadFieldText and checks both the returned flag and
 * the field afterwards. Each test supplies a table of rows for one field type and passes it to
 * Check along with a sentinel, the value the field holds before the read. Rows that must fail want
 * the sentinel back, which proves that a refused text leaves the field untouched, while NULL
 * succeeds and overwrites it with an empty value.
 */
#include "orm/field_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace orm {
namespace {

std::string Show(const std::optional<std::string>& text) {
  return text ? "\"" + *text + "\"" : "NULL";
}

// Check reads each row's text into a field of type T that starts out as sentinel.
template <class T, class Test>
void Check(const Test& tests, const T& sentinel) {
  // The table is taken by reference, so it stays an array of known size that this loop can walk.
  // The caller names T and the row type is deduced, which lets each test use its own local struct.
  for (const auto& test : tests) {
    T field = sentinel;
    const bool ok = ReadFieldText(test.text, field);
    EXPECT_EQ(ok, test.want_ok) << "ReadFieldText(" << Show(test.text) << ") = " << ok << "; want "
                                << test.want_ok;
    EXPECT_TRUE(field == test.want)
        << "ReadFieldText(" << Show(test.text) << ") left the field wrong";
  }
}

// NULL reads as 0, but an empty text is refused. 9223372036854775808 is one past the largest value
// and must fail instead of wrapping around, and a number followed by letters or led by a space
// fails as a whole.
TEST(ReadFieldTextTest, Integers) {
  const struct {
    std::optional<std::string> text;
    bool want_ok;
    std::int64_t want;
  } tests[] = {
      {"42", true, 42},
      {"-7", true, -7},
      {"9223372036854775807", true, std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", true, std::numeric_limits<std::int64_t>::min()},
      {std::nullopt, true, 0},
      {"9223372036854775808", false, 99},
      {"12abc", false, 99},
      {"", false, 99},
      {" 1", false, 99},
      {"1.5", false, 99},
  };
  Check<std::int64_t>(tests, 99);
}

TEST(ReadFieldTextTest, FloatingPoint) {
  const struct {
    std::optional<std::string> text;
    bool want_ok;
    double want;
  } tests[] = {
      {"1.5", true, 1.5},     {"-0.1", true, -0.1},
      {"1e300", true, 1e300}, {"0.3333333333333333", true, 0.3333333333333333},
      {"3", true, 3},         {std::nullopt, true, 0},
      {"x", false, 9},        {"1.5x", false, 9},
  };
  Check<double>(tests, 9);
}

// The number decides, with any non-zero value giving true; the word "true" is refused. The
// sentinel is true so that "0" and NULL are seen to write false.
TEST(ReadFieldTextTest, Booleans) {
  const struct {
    std::optional<std::string> text;
    bool want_ok;
    bool want;
  } tests[] = {
      {"1", true, true}, {"0", true, false},          {"-1", true, true},
      {"2", true, true}, {std::nullopt, true, false}, {"true", false, true},
  };
  Check<bool>(tests, true);
}

TEST(ReadFieldTextTest, Texts) {
  const struct {
    std::optional<std::string> text;
    bool want_ok;
    std::string want;
  } tests[] = {
      {"plain", true, "plain"},
      {std::string("nul\0byte", 8), true, std::string("nul\0byte", 8)},
      {"\xF0\x9F\x8E\x89", true, "\xF0\x9F\x8E\x89"},
      {std::nullopt, true, ""},
  };
  Check<std::string>(tests, "sentinel");
}

TEST(ReadFieldTextTest, OptionalsReadNullAsNothing) {
  const struct {
    std::optional<std::string> text;
    bool want_ok;
    std::optional<std::int64_t> want;
  } tests[] = {
      {std::nullopt, true, std::nullopt},
      {"0", true, 0},
      {"17", true, 17},
      {"seventeen", false, 5},
  };
  // The sentinel 5 separates the outcomes: NULL must clear it to nullopt, "0" must replace it with
  // a present zero, and "seventeen" must leave it in place.
  Check<std::optional<std::int64_t>>(tests, 5);
}

}  // namespace
}  // namespace orm
