// The page cursors of a list, read from the query: a malformed one is refused, never taken as
// the first page.
#include "web/database/keyset_parameters.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/response_recorder.h"

namespace {

using testing_support::MakeRequest;

TEST(ReadKeyset, TakesTheCursorsOfTheQueryOverTheDefaults) {
  // A parameter that is no cursor, like x=1, is passed over, and an absent cursor stays nullopt.
  // 9223372036854775807 is the largest std::int64_t, so the top of the range must still be read.
  const struct {
    std::string target;
    std::optional<std::int64_t> after, before;
  } cases[] = {
      {"/notes", std::nullopt, std::nullopt},
      {"/notes?after=120", 120, std::nullopt},
      {"/notes?before=7&x=1", std::nullopt, 7},
      {"/notes?before=9223372036854775807", std::nullopt, 9223372036854775807},
  };
  for (const auto& c : cases) {
    const base::Result<orm::Keyset> keyset = web::ReadKeyset(
        MakeRequest("GET", c.target), {.limit = 5, .order = orm::KeyOrder::kDescending});
    ASSERT_TRUE(keyset) << c.target << ": " << keyset.Err().message;
    EXPECT_EQ(keyset->after, c.after) << c.target;
    EXPECT_EQ(keyset->before, c.before) << c.target;
    // The query names neither limit nor order, so both must come back as the defaults passed in.
    EXPECT_EQ(keyset->limit, 5) << c.target;
    EXPECT_EQ(keyset->order, orm::KeyOrder::kDescending) << c.target;
  }
}

TEST(ReadKeyset, RefusesWhatIsNoRecordIdWith400) {
  // Values are judged after decoding: "%2B2" is "+2" and "1%20OR%201%3D1" is "1 OR 1=1".
  // 9223372036854775808 is one past the largest std::int64_t, and the last query is refused for
  // giving both cursors at once.
  for (const std::string query : {"after=0", "after=-1", "before=%2B2", "before=1e3",
                                  "after=", "before=1%20OR%201%3D1", "after=9223372036854775808",
                                  "after=99999999999999999999", "after=0x10", "after=3&before=9"}) {
    const base::Result<orm::Keyset> keyset = web::ReadKeyset(MakeRequest("GET", "/l?" + query));
    ASSERT_FALSE(keyset) << query;
    EXPECT_EQ(keyset.Err().code, 400) << query;
  }
}

}  // namespace
