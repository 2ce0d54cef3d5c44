#include "orm/duplicate_key.h"

#include <gtest/gtest.h>
#include <mysqld_error.h>

#include <optional>
#include <string>

namespace orm {
namespace {

TEST(DuplicateKeyTest, ReadsTheKeyAndTheValue) {
  const struct {
    base::Error error;
    std::optional<std::string> want_key;  // nullopt: not a duplicate key
    std::string want_entry;
  } tests[] = {
      {{"Duplicate entry 'ann' for key 'uniq_name'", ER_DUP_ENTRY}, "uniq_name", "ann"},
      {{"Duplicate entry '7' for key 'PRIMARY'", ER_DUP_ENTRY}, "PRIMARY", "7"},
      {{"Duplicate entry '' for key 'uniq_name'", ER_DUP_ENTRY}, "uniq_name", ""},
      // A value holding the server's own wording: the key is the last one named.
      {{"Duplicate entry 'o' for key 'x' it's' for key 'uniq_name'", ER_DUP_ENTRY},
       "uniq_name",
       "o' for key 'x' it's"},
      // A wording this reader does not know still tells a duplicate key, without names.
      {{"Doppelter Eintrag", ER_DUP_ENTRY}, "", ""},
      {{"Duplicate entry 'ann' for key 'uniq_name'", 0}, std::nullopt, ""},
      {{"You have an error in your SQL syntax", ER_PARSE_ERROR}, std::nullopt, ""},
  };
  for (const auto& test : tests) {
    const std::optional<DuplicateKey> got = AsDuplicateKey(test.error);
    EXPECT_EQ(IsDuplicateKey(test.error), test.want_key.has_value()) << test.error.message;
    if (!test.want_key) {
      EXPECT_FALSE(got) << "AsDuplicateKey(\"" << test.error.message << "\", " << test.error.code
                        << ") = key " << got->key << "; want nullopt";
      continue;
    }
    ASSERT_TRUE(got) << "AsDuplicateKey(\"" << test.error.message << "\") = nullopt";
    EXPECT_EQ(got->key, *test.want_key) << test.error.message;
    EXPECT_EQ(got->entry, test.want_entry) << test.error.message;
  }
}

}  // namespace
}  // namespace orm
