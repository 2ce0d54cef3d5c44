/*
 * Tests the two helpers a test client needs to submit a form: EncodeForm, which writes the request
 * body, and FindCsrfToken, which takes the token from a page's HTML. Encoded bodies are compared
 * with literal text and also parsed by web::FormValues, so the client's writer and the server's
 * reader cannot drift apart unnoticed.
 */
#include "web/testkit/form_fields.h"

#include <gtest/gtest.h>

#include <string>

#include "web/testkit/csrf_token_field.h"
#include "web/forms/form_values.h"

namespace {

using web::testkit::EncodeForm;
using web::testkit::FindCsrfToken;
using web::testkit::FormFields;

// What EncodeForm writes, the server's form reader reads back as it was.
TEST(EncodeForm, TheServersReaderGetsTheFieldsBack) {
  struct {
    // The fields are an ordered list in which a name may repeat, as "lines" does; both order and
    // repeats must survive.
    FormFields fields;
    // A space is written as "+", so a real plus has to become "%2B". Text outside ASCII is escaped
    // byte by byte: the two bytes C3 AB give "%C3%AB".
    std::string want;
  } cases[] = {
      {{{"author", "Ann Lee"}, {"message", "Hello, world!"}},
       "author=Ann+Lee&message=Hello%2C+world%21"},
      {{{"a&b", "c=d"}, {"plus", "1+1"}, {"pct", "100%"}}, "a%26b=c%3Dd&plus=1%2B1&pct=100%25"},
      {{{"name", "Zo\xC3\xAB \xF0\x9F\x8E\x89"}}, "name=Zo%C3%AB+%F0%9F%8E%89"},
      {{{"lines", "a\r\nb"}, {"empty", ""}, {"lines", "again"}},
       "lines=a%0D%0Ab&empty=&lines=again"},
      {{{"kept", "*-._"}}, "kept=*-._"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    const std::string body = EncodeForm(c.fields);
    EXPECT_EQ(body, c.want);
    const web::FormValues read = web::FormValues::Parse(body);
    FormFields got;
    for (const web::FormField& field : read) got.emplace_back(field.name, field.value);
    EXPECT_EQ(got, c.fields) << "FormValues::Parse(" << body << ")";
  }
}

TEST(FindCsrfToken, ReadsTheHiddenFieldOfThePage) {
  struct {
    std::string html;
    // A token needs an input whose name is exactly "csrf_token" and a value with its closing
    // quote. Attribute order and the kind of quote do not matter.
    std::optional<std::string> want;
  } cases[] = {
      {"<form><input type=\"hidden\" name=\"csrf_token\" value=\"abc-_=\"></form>", "abc-_="},
      {"<input name='csrf_token' value='single'>", "single"},
      {"<input value=\"before\" type=\"hidden\" name=\"csrf_token\">", "before"},
      {"<input name=\"author\" value=\"Ann\">\n<input name=\"csrf_token\" value=\"second\">",
       "second"},
      {"<input name=\"my_csrf_token\" value=\"no\">", std::nullopt},
      {"<p>name=\"csrf_token\" value=\"not in an input\"</p>", std::nullopt},
      {"<input name=\"csrf_token\">", std::nullopt},
      {"<input name=\"csrf_token\" value=\"", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindCsrfToken(c.html), c.want) << "FindCsrfToken(" << c.html << ")";
  }
}

}  // namespace
