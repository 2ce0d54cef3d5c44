// Reading a whole request body within a limit.
#include "web/toolkit/request_body.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/response_recorder.h"
#include "unit/web/toolkit/string_body.h"

namespace {

using testing_support::MakeRequest;
using toolkit_testing::StringBody;

TEST(ReadWholeBody, WithinAndBeyondTheLimit) {
  struct Case {
    std::string name;
    std::string body;
    bool breaks_off;
    // With nullopt the request carries no Content-Length, so the limit can only be found exceeded
    // by reading.
    std::optional<std::string> content_length;
    std::size_t limit;
    int want_code;     // 0 for a body that is read
    std::string want;  // the body, or the error's message
  };
  // 71680 bytes: over the limit of 65536 in one row and within 1048576 in another.
  const std::string big(70 * 1024, 'b');
  // The source returns false both for a body that is too long and for one that breaks off, yet the
  // rows expect 413 and 400. A ReadBody limited to 10 gives the same 10 bytes and false for
  // "0123456789x" and for "0123456789" broken off, so that call alone cannot tell them apart. In
  // the last row the limit is the largest size_t, where adding one would wrap to 0.
  const Case cases[] = {
      {"empty", "", false, std::nullopt, 10, 0, ""},
      {"short", "abc", false, "3", 10, 0, "abc"},
      {"exactly the limit", "0123456789", false, "10", 10, 0, "0123456789"},
      {"a chunked body of the limit", "0123456789", false, std::nullopt, 10, 0, "0123456789"},
      {"one byte over", "0123456789x", false, "11", 10, 413,
       "The request body is longer than 10 bytes."},
      {"chunked, one byte over", "0123456789x", false, std::nullopt, 10, 413,
       "The request body is longer than 10 bytes."},
      {"70 KiB under a 64 KiB limit", big, false, std::nullopt, 64 * 1024, 413,
       "The request body is longer than 65536 bytes."},
      {"70 KiB under a 1 MiB limit", big, false, std::nullopt, 1 << 20, 0, big},
      {"announced longer than sent", "abc", true, "100", 10, 413,
       "The request body is longer than 10 bytes."},
      {"broken off", "abc", true, "5", 10, 400, "The request body broke off before its end."},
      {"broken off at the limit", "0123456789", true, std::nullopt, 10, 400,
       "The request body broke off before its end."},
      {"no limit at all", "abc", false, std::nullopt, std::numeric_limits<std::size_t>::max(), 0,
       "abc"},
  };
  for (const Case& c : cases) {
    StringBody source(c.body, c.breaks_off);
    web::Request req = c.content_length
                           ? MakeRequest("POST", "/", {{"Content-Length", *c.content_length}})
                           : MakeRequest("POST", "/");
    req.SetBodySource(&source);
    // The result is a view and does not own its bytes, so req and source stay in scope until the
    // comparisons are done.
    const base::Result<std::string_view> got = web::ReadWholeBody(req, c.limit);
    if (c.want_code == 0) {
      // An ASSERT ends the whole test, not just this row, because the next line dereferences the
      // result.
      ASSERT_TRUE(got.Ok()) << c.name << ": ReadWholeBody = " << got.Err().message;
      EXPECT_EQ(*got, c.want) << c.name << ": ReadWholeBody";
      continue;
    }
    ASSERT_FALSE(got.Ok()) << c.name << ": ReadWholeBody = \"" << *got << "\"; want an error";
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(got.Err(), (base::Error{c.want, c.want_code}))
        << c.name << ": ReadWholeBody = " << got.Err().message << " (" << got.Err().code << ")";
  }
}

// A body announced longer than the limit is refused before a byte of it is read.
TEST(ReadWholeBody, AnnouncedTooLongIsNotRead) {
  StringBody source(std::string(100, 'x'));
  web::Request req = MakeRequest("POST", "/", {{"Content-Length", "100"}});
  req.SetBodySource(&source);
  EXPECT_FALSE(web::ReadWholeBody(req, 10).Ok());
  // The refusal alone would prove little, since reading the 100 bytes would also end in one; the
  // count shows that the header was enough.
  EXPECT_EQ(source.reads, 0) << "reads of a body announced over the limit";
}

}  // namespace
