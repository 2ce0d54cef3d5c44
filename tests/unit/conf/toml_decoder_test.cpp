/*
 * Pins down which TOML texts DecodeToml accepts, which values it yields and how it reports a
 * refusal. The grammar tests hand tables of inputs to ExpectAcceptance, which looks only at
 * accepted or refused, so a wrongly decoded value goes unnoticed there. The Values test compares
 * decoded values, and the last two tests cover the listing of top-level keys and the line number
 * in errors. The dialect is narrower than common TOML in places, so a refusal in these tables can
 * concern text that other decoders take.
 */
#include "conf/toml_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace conf {
namespace {

// The input is a view and owns nothing, so the text behind it must outlive the ExpectAcceptance
// call. String literals do so anyway.
struct AcceptCase {
  std::string_view input;
  bool accepted;
};

// ExpectAcceptance checks each input against DecodeToml and names the decoder's reason when a
// text is refused unexpectedly.
void ExpectAcceptance(const std::vector<AcceptCase>& cases) {
  for (const AcceptCase& c : cases) {
    base::Result<TomlDocument> result = DecodeToml(c.input);
    EXPECT_EQ(result.Ok(), c.accepted)
        << "DecodeToml(\"" << c.input << "\") accepted = " << result.Ok() << "; want " << c.accepted
        << (result ? "" : "; error: " + result.Err().message);
  }
}

// Line feed, carriage return and the pair of both end a line, while only space and tab count as
// blanks; vertical tab and form feed are refused. The byte order mark is a literal of its own
// because the "a" after it would otherwise be read as another hex digit of \xBF.
TEST(TomlDecoderTest, Lines) {
  ExpectAcceptance({
      {"", true},
      {"\n\n \t \n", true},
      {"a = 1\nb = 2", true},
      {"a = 1\r\nb = 2\r\n", true},
      {"a = 1\rb = 2", true},
      {"  \ta = 1", true},
      {"a = 1 b = 2", false},
      {"\va = 1", false},
      {"a = 1\f", false},
      {"just words", false},
      {"\xEF\xBB\xBF"
       "a = 1",
       false},
      {"\xEF\xBB\xBF", false},
  });
}

// A "#" starts a comment outside strings only, with or without a blank before it. Comments may
// also stand between the elements of an array that spans lines.
TEST(TomlDecoderTest, Comments) {
  ExpectAcceptance({
      {"# a comment", true},
      {"  # indented comment\n", true},
      {"a = 1 # after a value", true},
      {"a = 1# without a blank", true},
      {"a = \"# not a comment\"", true},
      {"[t] # after a header", true},
      {"a = [ # inside an array\n  1, # between elements\n  2 # before the end\n]", true},
      {"a = 1 // not a comment", false},
  });
}

// Bare keys consist of ASCII letters, digits, "_" and "-". A dot is refused here although table
// headers accept it as a separator.
TEST(TomlDecoderTest, BareKeys) {
  ExpectAcceptance({
      {"AZaz09_- = 1", true},
      {"1234 = 1", true},
      {"a.b = 1", false},
      {"a . b = 1", false},
      {"a b = 1", false},
      {"\xC3\xA9 = 1", false},
      {"a$ = 1", false},
      {"= 1", false},
      {"a", false},
  });
}

// Both single-line quote styles work as keys, and escapes are checked as in values. An empty
// quoted key is accepted before "=", whereas the Tables test refuses an empty part in a header.
TEST(TomlDecoderTest, QuotedKeys) {
  ExpectAcceptance({
      {"\"a b\" = 1", true},
      {"'a.b' = 1", true},
      {"\"a\\tb\\u00e9\" = 1", true},
      {"\"\" = 1", true},
      {"\"a\nb\" = 1", false},
      {"\"a\".b = 1", false},
      {"\"a\\q\" = 1", false},
      {"\"\"\"a\"\"\" = 1", false},
      {"'''a''' = 1", false},
  });
}

// The value must begin on the line of its key, and nothing but blanks or a comment may follow it
// there. Inline tables, nan and inf are not part of the accepted values.
TEST(TomlDecoderTest, KeyValuePairs) {
  ExpectAcceptance({
      {"a=1", true},
      {"a \t=\t 1 \t", true},
      {"a =", false},
      {"a = ", false},
      {"a =\n1", false},
      {"a = 1 2", false},
      {"a = 1,", false},
      {"a == 1", false},
      {"a = {}", false},
      {"a = { b = 1 }", false},
      {"a = word", false},
      {"a = nan", false},
      {"a = inf", false},
  });
}

// Unicode escapes must name a real character: the surrogates D800 to DFFF and anything above
// 10FFFF are refused, in the short and the long form alike. A single-quoted string has no escapes,
// so 'it''s' ends after "it" and the rest is left over.
TEST(TomlDecoderTest, Strings) {
  ExpectAcceptance({
      {"a = \"\"", true},
      {"a = \"\\b\\t\\n\\f\\r\\\"\\/\\\\\\u00e9\\U0001F600\"", true},
      {"a = \"raw\ttab\"", true},
      {"a = \"\\e\"", false},
      {"a = \"\\x41\"", false},
      {"a = \"\\'\"", false},
      {"a = \"\\ \"", false},
      {"a = \"\\u12\"", false},
      {"a = \"\\u12G4\"", false},
      {"a = \"\\U0000D800\"", false},
      {"a = \"\\uD800\"", false},
      {"a = \"\\uDFFF\"", false},
      {"a = \"\\U00110000\"", false},
      {"a = \"unterminated", false},
      {"a = \"trailing backslash\\", false},
      {"a = \"line\nbreak\"", false},
      {"a = \"line\rbreak\"", false},
      {"a = 'C:\\no\\escapes'", true},
      {"a = ''", true},
      {"a = 'it''s'", false},
      {"a = 'unterminated", false},
      {"a = 'line\nbreak'", false},
      {"a = \"\"\"\nspans\nlines \"quoted\" \\u00e9\"\"\"", true},
      {"a = \"\"\"joined \\\n    here\"\"\"", true},
      {"a = \"\"\"bad \\q escape\"\"\"", false},
      {"a = \"\"\"unterminated\n", false},
      {"a = '''\nraw \\ text\n  on lines'''", true},
      {"a = '''unterminated\n", false},
  });
}

// Leading zeros are allowed and the range is exactly that of int64_t. The lowest value has a
// magnitude one above the highest, so reading the digits as a positive int64_t and negating
// afterwards would not cover it.
TEST(TomlDecoderTest, Integers) {
  ExpectAcceptance({
      {"a = 0", true},
      {"a = -17", true},
      {"a = 007", true},
      {"a = 9223372036854775807", true},
      {"a = -9223372036854775808", true},
      {"a = 9223372036854775808", false},
      {"a = -9223372036854775809", false},
      {"a = 99999999999999999999999999", false},
      {"a = +1", false},
      {"a = 1_000", false},
      {"a = 0x1F", false},
      {"a = 0o17", false},
      {"a = -", false},
      {"a = --1", false},
  });
}

// A float needs digits on both sides of a single point; exponents, a plus sign and underscores are
// refused.
TEST(TomlDecoderTest, Floats) {
  ExpectAcceptance({
      {"a = 3.14", true},
      {"a = -0.5", true},
      {"a = 0.0", true},
      {"a = 1e5", false},
      {"a = 1E5", false},
      {"a = 1.5e3", false},
      {"a = 1.5e-3", false},
      {"a = .5", false},
      {"a = -.5", false},
      {"a = 5.", false},
      {"a = 1.2.3", false},
      {"a = +1.5", false},
      {"a = 1_0.5", false},
      {"a = 1.5_0", false},
  });
}

TEST(TomlDecoderTest, Booleans) {
  ExpectAcceptance({
      {"a = true", true},
      {"a = false", true},
      {"a = True", false},
      {"a = FALSE", false},
      {"a = truex", false},
      {"a = yes", false},
  });
}

// One form is accepted: four-digit year, upper-case T and Z, whole seconds and no offset. The day
// is checked against month and year, so February 29 passes in 2024 and fails in 2023.
TEST(TomlDecoderTest, DateTimes) {
  ExpectAcceptance({
      {"a = 1979-05-27T07:32:00Z", true},
      {"a = 2024-02-29T23:59:59Z", true},
      {"a = 2023-02-29T00:00:00Z", false},
      {"a = 1979-13-01T00:00:00Z", false},
      {"a = 1979-00-01T00:00:00Z", false},
      {"a = 1979-04-31T00:00:00Z", false},
      {"a = 1979-05-27T24:00:00Z", false},
      {"a = 1979-05-27T07:60:00Z", false},
      {"a = 1979-05-27T07:32:60Z", false},
      {"a = 1979-05-27T07:32:00", false},
      {"a = 1979-05-27", false},
      {"a = 07:32:00", false},
      {"a = 1979-05-27T07:32:00-07:00", false},
      {"a = 1979-05-27T07:32:00+01:00", false},
      {"a = 1979-05-27T07:32:00.999Z", false},
      {"a = 1979-05-27 07:32:00Z", false},
      {"a = 1979-05-27t07:32:00z", false},
      {"a = 79-05-27T07:32:00Z", false},
      {"a = 1979-5-27T07:32:00Z", false},
  });
}

// The elements of one array must share a kind, so an integer next to a float is refused. Inner
// arrays count as one kind whatever they hold, which is why [[1, 2], ["a"], []] passes. One comma
// may trail the last element.
TEST(TomlDecoderTest, Arrays) {
  ExpectAcceptance({
      {"a = []", true},
      {"a = [ ]", true},
      {"a = [1, 2, 3]", true},
      {"a = [\"x\", 'y', \"\"\"z\"\"\", '''w''']", true},
      {"a = [[1, 2], [\"a\"], []]", true},
      {"a = [\n  1,\n\n  2,\n]", true},
      {"a = [\r\n  true\r\n]", true},
      {"a = [1, \"two\"]", false},
      {"a = [1, 2.0]", false},
      {"a = [[1], 2]", false},
      {"a = [1,,2]", false},
      {"a = [,]", false},
      {"a = [,1]", false},
      {"a = [1 2]", false},
      {"a = [1", false},
      {"a = [1,\n", false},
      {"a = [{}]", false},
      {"a = [1] 2", false},
  });
}

// Blanks may surround the parts of a header but not split "[[" or "]]". Each [[a]] begins a new
// element with names of its own, so [a.b] may follow every one of them without being defined
// twice.
TEST(TomlDecoderTest, Tables) {
  ExpectAcceptance({
      {"[t]\nk = 1", true},
      {"[a.b.c]", true},
      {"[ a . \"b c\" . 'd' ]", true},
      {"[a-b_c]", true},
      {"[[items]]\nk = 1\n[[items]]\nk = 2", true},
      {"[[a]]\n[a.b]\n[[a]]\n[a.b]", true},
      {"[[a.b]]\n[[a.b]]", true},
      {"[]", false},
      {"[ ]", false},
      {"[[]]", false},
      {"[\"\"]", false},
      {"[a.\"\"]", false},
      {"[a.]", false},
      {"[.a]", false},
      {"[a..b]", false},
      {"[a b]", false},
      {"[t", false},
      {"[[t]", false},
      {"[t]]", false},
      {"[ [t] ]", false},
      {"[t] k = 1", false},
      {"[t]\n  k = 1", true},
  });
}

// Keys are compared after unquoting and with regard to case, separately for each table. A table
// that exists only as the parent in [a.b] may still get its own header later, once; a name that
// already holds a value can become neither a table nor a parent.
TEST(TomlDecoderTest, DefinedTwice) {
  ExpectAcceptance({
      {"a = 1\na = 2", false},
      {"a = 1\n\"a\" = 2", false},
      {"a = 1\n'a' = \"x\"", false},
      {"a = 1\nA = 2", true},
      {"[t]\n[t]", false},
      {"[t]\n[\"t\"]", false},
      {"[t]\nk = 1\nk = 2", false},
      {"[t]\nk = 1\n[u]\nk = 2", true},
      {"k = 1\n[t]\nk = 2", true},
      {"a = 1\n[a]", false},
      {"a = 1\n[a.b]", false},
      {"a = []\n[[a]]", false},
      {"[a.b]\n[a]", true},
      {"[a]\n[a.b]\n[a]", false},
      {"[a.b]\n[a.b]", false},
      {"[a]\n[[a]]", false},
      {"[[a]]\n[a]", false},
      {"[a]\nb = 1\n[a.b]", false},
      {"[[a]]\nk = 1\n[[a]]\nk = 1", true},
  });
}

TEST(TomlDecoderTest, NestingIsBounded) {
  // For example, nested(2) gives "a = [[]]".
  auto nested = [](int depth) {
    const auto count = static_cast<std::size_t>(depth);
    return "a = " + std::string(count, '[') + std::string(count, ']');
  };
  // The views point into temporary strings that live until this whole call ends. Keeping the cases
  // in a variable first would leave the views dangling.
  ExpectAcceptance({
      {nested(kMaxArrayDepth), true},
      {nested(kMaxArrayDepth + 1), false},
  });
  // The brackets are never closed, so the text is invalid at any depth limit. The point is that
  // decoding returns an error instead of running out of stack.
  const std::string hostile = "a = " + std::string(1'000'000, '[');
  EXPECT_FALSE(DecodeToml(hostile).Ok())
      << "DecodeToml(a million \"[\") accepted; want refused";
}

// The header has one "a" and 100000 times ".a". Handling it with one call per part, even just to
// free a chain of tables, could exhaust the stack.
TEST(TomlDecoderTest, LongTableNamesNeedNoRecursion) {
  std::string header = "[a";
  for (int i = 0; i < 100'000; ++i) header += ".a";
  header += "]\nk = 1\n";
  EXPECT_TRUE(DecodeToml(header).Ok())
      << "DecodeToml(a header of 100001 parts) refused; want accepted";
}

struct ValueCase {
  std::string_view input;
  TomlValue want;
};

// A line break right after the opening triple quotes is dropped, and later ones are kept as
// written, "\r\n" included. In the double-quoted form a backslash at the line end also swallows
// the break and all blanks and empty lines after it, so "one", break, blank line, "two" becomes
// "one two". The single-quoted form keeps that backslash.
TEST(TomlDecoderTest, Values) {
  // The wanted values spell out std::string and int64_t to fix the kind of value, not just its
  // content. The Unicode case passes a length because its text ends in a zero byte, where a plain
  // literal would be cut: 2 + 3 + 4 + 1 bytes make 10.
  const std::vector<ValueCase> cases = {
      {"v = \"a\\tb\\\"\\/\\\\\"", {std::string("a\tb\"/\\")}},
      {"v = \"\\u00e9\\u20AC\\U0001F600\\u0000\"",
       {std::string("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\0", 10)}},
      {"v = 'C:\\dir\\n'", {std::string("C:\\dir\\n")}},
      {"v = \"\"\"\nfirst\nsecond\"\"\"", {std::string("first\nsecond")}},
      {"v = \"\"\"\r\nline\r\n\"\"\"", {std::string("line\r\n")}},
      {"v = \"\"\"one \\\n  \n   two\"\"\"", {std::string("one two")}},
      {"v = \"\"\"tab\\t \\\"quote\\\"\"\"\"", {std::string("tab\t \"quote\"")}},
      {"v = '''\nraw \\n 'quoted'\n'''", {std::string("raw \\n 'quoted'\n")}},
      {"v = \"\"\"one \\\n  # kept\"\"\"", {std::string("one # kept")}},
      {"v = '''raw \\\n  line'''", {std::string("raw \\\n  line")}},
      {"\"v\" = 1", {int64_t{1}}},
      {"'v' = 1", {int64_t{1}}},
      {"v = 007", {int64_t{7}}},
      {"v = -9223372036854775808", {std::numeric_limits<int64_t>::min()}},
      {"v = 9223372036854775807", {std::numeric_limits<int64_t>::max()}},
      {"v = -0.5", {-0.5}},
      {"v = 3.25", {3.25}},
      {"v = true", {true}},
      {"v = false", {false}},
      {"v = 1979-05-27T07:32:09Z", {TomlDateTime{1979, 5, 27, 7, 32, 9}}},
      {"v = [1, 2]", {TomlArray{{int64_t{1}}, {int64_t{2}}}}},
      {"v = [[\"a\"], []]", {TomlArray{{TomlArray{{std::string("a")}}}, {TomlArray{}}}}},
      {"v = [ # first\n  1,\n\n  2 # last\n]", {TomlArray{{int64_t{1}}, {int64_t{2}}}}},
  };
  for (const ValueCase& c : cases) {
    base::Result<TomlDocument> result = DecodeToml(c.input);
    ASSERT_TRUE(result) << "DecodeToml(\"" << c.input << "\") refused: " << result.Err().message;
    const TomlDocument* document = &*result;
    // This must stop the test on failure, because front() below needs an entry to exist.
    ASSERT_EQ(document->size(), 1u) << "DecodeToml(\"" << c.input << "\") keys";
    EXPECT_EQ(document->front().key, "v") << "DecodeToml(\"" << c.input << "\") key";
    EXPECT_TRUE(document->front().value == c.want)
        << "DecodeToml(\"" << c.input << "\") gave another value than wanted";
  }
}

TEST(TomlDecoderTest, DocumentHoldsTopLevelKeysOnly) {
  base::Result<TomlDocument> result = DecodeToml(
      "a = 1\n"
      "b = 'x'\n"
      "[t]\n"
      "inner = 2\n"
      "[[list]]\n"
      "inner = 3\n"
      "[nested.deep]\n"
      "[nested.other]\n"
      "[t.sub]\n");
  ASSERT_TRUE(result) << result.Err().message;
  const TomlDocument want = {
      {"a", {int64_t{1}}, 1},
      {"b", {std::string("x")}, 2},
      {"t", {TomlTable{.is_array = false}}, 3},
      {"list", {TomlTable{.is_array = true}}, 5},
      {"nested", {TomlTable{.is_array = false}}, 7},
  };
  EXPECT_TRUE(*result == want)
      << "DecodeToml(file with tables) listed other top-level keys or lines than a 1, b 2, t 3,"
         " list 5, nested 7";
}

TEST(TomlDecoderTest, ErrorNamesTheLine) {
  base::Result<TomlDocument> result = DecodeToml("a = 1\r\nb = 2\n\n# fine\nc = +3\n");
  ASSERT_FALSE(result) << "DecodeToml(c = +3) accepted; want refused";
  EXPECT_TRUE(result.Err().message.starts_with("line 5: "))
      << "DecodeToml(c = +3 on line 5) error = " << result.Err().message;
}

}  // namespace
}  // namespace conf
