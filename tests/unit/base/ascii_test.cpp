/*
 * Pins down the ASCII text helpers: trimming, case conversion, case-insensitive comparison and
 * hexadecimal digits. The tests are mostly tables of inputs and wanted results, chosen around the
 * edges of each character set, with embedded NULs and bytes above 0x7F among them. Where a
 * function takes a single character, a loop over the 256 byte values covers what a table would
 * leave out.
 */
#include "base/ascii.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Each trimming function keeps exactly the characters its callers have always kept: HTTP's
// optional whitespace, C whitespace, or a set the caller names.
TEST(AsciiTest, Trim) {
  using Trimmer = std::string_view (*)(std::string_view);
  const Trimmer trim_ows = &base::TrimOws;
  const Trimmer trim_whitespace = &base::TrimWhitespace;
  // A lambda without captures converts to the plain function pointer, so functions that take a
  // character set fit the same table as those with a fixed one.
  const Trimmer trim_spaces = [](std::string_view text) { return base::Trim(text, " "); };
  const Trimmer trim_line = [](std::string_view text) { return base::Trim(text, " \t\r\n"); };
  const Trimmer trim_ows_right = [](std::string_view text) {
    return base::TrimRight(text, base::kOws);
  };
  // The same input can separate two functions: TrimOws keeps CR and LF at the ends, while
  // TrimWhitespace removes them. The row with NULs gives its length explicitly, since a view made
  // from a bare literal ends at the first NUL; of its 5 bytes only the two outer spaces go,
  // leaving 3.
  struct {
    std::string_view function;
    Trimmer trim;
    std::string_view input;
    std::string_view want;
  } cases[] = {
      {"TrimOws", trim_ows, "", ""},
      {"TrimOws", trim_ows, " \t ", ""},
      {"TrimOws", trim_ows, "a", "a"},
      {"TrimOws", trim_ows, " \ta b\t ", "a b"},
      {"TrimOws", trim_ows, "\r\na\r\n", "\r\na\r\n"},
      {"TrimOws", trim_ows, "\va\f", "\va\f"},
      {"TrimOws", trim_ows, "\xA0!\xA0", "\xA0!\xA0"},
      {"TrimOws", trim_ows, std::string_view(" \0a\0 ", 5), std::string_view("\0a\0", 3)},
      {"TrimWhitespace", trim_whitespace, " \t\n\v\f\rx y\r\f\v\n\t ", "x y"},
      {"TrimWhitespace", trim_whitespace, "\n\n", ""},
      {"TrimWhitespace", trim_whitespace, "\xA0x\x85", "\xA0x\x85"},
      {"Trim spaces", trim_spaces, "  `id` BIGINT NULL ", "`id` BIGINT NULL"},
      {"Trim spaces", trim_spaces, "\tx\t", "\tx\t"},
      {"Trim line", trim_line, "\r\n\t value \t\n\r", "value"},
      {"Trim line", trim_line, "\va\f", "\va\f"},
      {"TrimRight OWS", trim_ows_right, " a \t", " a"},
      {"TrimRight OWS", trim_ows_right, "\t\t", ""},
      {"TrimRight OWS", trim_ows_right, "a\r", "a\r"},
  };
  for (const auto& c : cases) {
    const std::string_view got = c.trim(c.input);
    EXPECT_EQ(got, c.want) << c.function << "(\"" << c.input << "\") = \"" << got << "\"; want \""
                           << c.want << "\"";
  }
}

TEST(AsciiTest, TrimReturnsAViewOfTheInput) {
  const std::string text = "  kept  ";
  const std::string_view got = base::TrimOws(text);
  // Comparing addresses shows what comparing text cannot: the result must point into the input,
  // just past its two leading spaces. Such a view is valid only while text lives.
  EXPECT_EQ(got.data(), text.data() + 2) << "TrimOws copied or moved the text";
}

TEST(AsciiTest, IsOws) {
  // The counter is an int because a char cannot reach 256, so the loop would never end.
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const bool want = c == ' ' || c == '\t';
    // The message prints !want as the result: with a bool, a failed comparison leaves only the
    // opposite value.
    EXPECT_EQ(base::IsOws(c), want) << "IsOws(" << byte << ") = " << !want << "; want " << want;
  }
}

// Only the 26 ASCII letters change case: bytes of UTF-8 sequences and Latin-1 letters stay as
// they are, so that a folded name never matches a different non-ASCII one.
TEST(AsciiTest, CaseConversion) {
  // The characters @, [, ` and { sit directly beside A-Z and a-z, so a range check that is off by
  // one changes them. In the UTF-8 row only the plain t changes case; the two-byte letters around
  // it keep their bytes.
  struct {
    std::string_view input;
    std::string_view lower;
    std::string_view upper;
  } cases[] = {
      {"", "", ""},
      {"Content-Type", "content-type", "CONTENT-TYPE"},
      {"@[`{", "@[`{", "@[`{"},  // the neighbours of the letter ranges
      {"AZaz09", "azaz09", "AZAZ09"},
      {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9", "\xC3\x89T\xC3\xA9"},  // "Été"
      {"\xC9\xE9", "\xC9\xE9", "\xC9\xE9"},
      {std::string_view("A\0b", 3), std::string_view("a\0b", 3), std::string_view("A\0B", 3)},
  };
  for (const auto& c : cases) {
    const std::string lower = base::ToLower(c.input);
    const std::string upper = base::ToUpper(c.input);
    EXPECT_EQ(lower, c.lower) << "ToLower(\"" << c.input << "\") = \"" << lower << "\"; want \""
                              << c.lower << "\"";
    EXPECT_EQ(upper, c.upper) << "ToUpper(\"" << c.input << "\") = \"" << upper << "\"; want \""
                              << c.upper << "\"";
  }
}

TEST(AsciiTest, EqualFold) {
  // Both length mismatches are covered: a trailing space or NUL makes the texts differ, and so
  // does a missing last letter, so a common prefix is not enough.
  struct {
    std::string_view a;
    std::string_view b;
    bool want;
  } cases[] = {
      {"", "", true},
      {"chunked", "CHUNKED", true},
      {"Transfer-Encoding", "transfer-encoding", true},
      {"100-Continue", "100-continue", true},
      {"chunked", "chunked ", false},
      {"chunke", "chunked", false},
      {"[", "{", false},  // 0x5B and 0x7B differ in bit 0x20 alone, but are no letters
      {"@", "`", false},
      {"\xC9", "\xE9", false},   // Latin-1 É and é
      {"\xC5\xBF", "s", false},  // U+017F folds to "s" only under Unicode rules
      {std::string_view("a\0", 2), "a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::EqualFold(c.a, c.b), c.want)
        << "EqualFold(\"" << c.a << "\", \"" << c.b << "\") = " << !c.want << "; want " << c.want;
    // Swapping the arguments checks that the order does not matter, for instance which side is the
    // shorter one.
    EXPECT_EQ(base::EqualFold(c.b, c.a), c.want)
        << "EqualFold(\"" << c.b << "\", \"" << c.a << "\") = " << !c.want << "; want " << c.want;
  }
}

TEST(AsciiTest, HexDigitValue) {
  // The rows include the characters just outside the three digit ranges, such as / and : around
  // 0-9. The byte 0xC1 is the letter A with its top bit set, so masking to 7 bits would wrongly
  // give 10.
  struct {
    char input;
    int want;
  } cases[] = {
      {'0', 0},   {'9', 9},  {'a', 10}, {'f', 15},    {'A', 10},    {'F', 15},
      {'/', -1},  {':', -1}, {'@', -1}, {'G', -1},    {'`', -1},    {'g', -1},
      {'\0', -1}, {' ', -1}, {'x', -1}, {'\xFF', -1}, {'\xC1', -1},
  };
  for (const auto& c : cases) {
    const int got = base::HexDigitValue(c.input);
    EXPECT_EQ(got, c.want) << "HexDigitValue('" << c.input << "') = " << got << "; want " << c.want;
  }
  int digits = 0;
  // Each comparison adds 1 or 0. The total must be 10 digits plus 6 lowercase and 6 uppercase
  // letters, which rules out a stray byte the table does not list.
  for (int byte = 0; byte < 256; ++byte)
    digits += base::HexDigitValue(static_cast<char>(byte)) >= 0;
  EXPECT_EQ(digits, 22) << "bytes with a hexadecimal value";
}

}  // namespace
