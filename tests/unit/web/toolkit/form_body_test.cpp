// Form bodies and query strings read from a request.
#include "web/toolkit/form_body.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/response_recorder.h"
#include "unit/web/toolkit/string_body.h"
#include "web/toolkit/query_values.h"

namespace {

using testing_support::MakeRequest;
using toolkit_testing::StringBody;

TEST(ReadForm, FieldsOrTheRefusal) {
  struct Case {
    std::string body;
    // Handed to StringBody to make the body fail before its proper end, which ReadForm must answer
    // with 400 and not with the fields read so far.
    bool breaks_off;
    std::size_t limit;
    std::optional<std::string> want_message;  // the field "m", when the body is read
    int want_code;                            // the error's code otherwise
  };
  // The value alone is 65,537 bytes, and "m=" makes the body 65,539. It fits the limit of 1 << 20
  // and exceeds that of 64 * 1024, so the same body is read in one row and refused with 413 in the
  // other.
  const std::string big(64 * 1024 + 1, 'z');
  const Case cases[] = {
      {"m=Hello+world%21", false, 100, "Hello world!", 0},
      {"m=%zz%F0%9F%98%80", false, 100, "%zz\xF0\x9F\x98\x80", 0},
      {"", false, 100, std::nullopt, 0},
      {"m=" + big, false, 1 << 20, big, 0},
      {"m=" + big, false, 64 * 1024, std::nullopt, 413},
      {"m=cut", true, 100, std::nullopt, 400},
  };
  for (const Case& c : cases) {
    // The request is given only the address of the source, so the source must outlive the call to
    // ReadForm.
    StringBody source(c.body, c.breaks_off);
    web::Request req = MakeRequest("POST", "/form");
    req.SetBodySource(&source);
    const base::Result<web::FormValues> got = web::ReadForm(req, {.body_limit = c.limit});
    const std::string shown = c.body.substr(0, 40);
    // A want_code of 0 stands for a body that is read. An empty body is one of these: it gives no
    // fields and no error, so its want_message is nullopt although nothing was refused.
    if (c.want_code != 0) {
      // ASSERT leaves the whole test here, so Err() is not asked of a result that holds fields.
      ASSERT_FALSE(got.Ok()) << "ReadForm(" << shown << ") gave fields; want " << c.want_code;
      EXPECT_EQ(got.Err().code, c.want_code) << "ReadForm(" << shown << ") = " << got.Err().message;
      continue;
    }
    ASSERT_TRUE(got.Ok()) << "ReadForm(" << shown << ") = " << got.Err().message;
    EXPECT_EQ(got->Get("m"), c.want_message) << "ReadForm(" << shown << ").Get(m)";
  }
}

TEST(ReadForm, DefaultLimitIsOneMebibyte) {
  // 1,048,577 bytes, one more than 1 MiB. ReadForm gets no options below, so the refusal comes
  // from the default limit.
  StringBody source(std::string((1 << 20) + 1, 'a'));
  web::Request req = MakeRequest("POST", "/form");
  req.SetBodySource(&source);
  const base::Result<web::FormValues> got = web::ReadForm(req);
  ASSERT_FALSE(got.Ok()) << "ReadForm(1 MiB + 1 byte) gave fields";
  EXPECT_EQ(got.Err().code, 413);
}

TEST(QueryValues, DecodesTheRawQuery) {
  struct Case {
    std::string target;
    std::string name;
    std::vector<std::string> want;
  };
  // Only the first "?" starts the query, so "/s?a=1?b=2" gives a the value "1?b=2". A name without
  // "=" counts as present with an empty value, while "/s" and "/s?" hold no field. A malformed
  // escape such as %zz stays as written and does not spoil the field after it.
  const Case cases[] = {
      {"/s?q=a+b&q=%C3%A9", "q", {"a b", "\xC3\xA9"}},
      {"/s?q=%zz&page=2", "page", {"2"}},
      {"/s?q=%zz&page=2", "q", {"%zz"}},
      {"/s", "q", {}},
      {"/s?", "q", {}},
      {"/s?q", "q", {""}},
      {"/s?a=1?b=2", "a", {"1?b=2"}},
  };
  for (const Case& c : cases) {
    const web::Request req = MakeRequest("GET", c.target);
    EXPECT_EQ(web::QueryValues(req).All(c.name), c.want)
        << "QueryValues(" << c.target << ").All(" << c.name << ")";
  }
}

}  // namespace
