/*
 * Runs IsUtf8 over byte strings on both sides of the encoding's limits: the surrogate gap, the
 * highest code point, overlong forms and sequences cut short.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Test, IsUtf8) {
  struct {
    std::string label;
    // A std::string can hold the NUL row with its explicit length of 3; a bare literal would end
    // at the NUL.
    std::string text;
    bool want;
  } cases[] = {
      {"empty", "", true},
      {"ASCII with NUL", std::string("a\0b", 3), true},
      {"two bytes", "\xc3\xa9", true},
      {"three bytes", "\xe4\xb8\xad", true},
      {"four bytes", "\xf0\x9f\x98\x80", true},
      {"highest code point", "\xf4\x8f\xbf\xbf", true},
      {"last before the surrogates", "\xed\x9f\xbf", true},
      {"first after the surrogates", "\xee\x80\x80", true},
      {"lone continuation", "\x80", false},
      {"0xFF", "a\xff", false},
      {"overlong slash, two bytes", "\xc0\xaf", false},
      {"overlong, C1", "\xc1\xbf", false},
      {"overlong, three bytes", "\xe0\x9f\xbf", false},
      {"overlong, four bytes", "\xf0\x8f\xbf\xbf", false},
      {"surrogate", "\xed\xa0\x80", false},
      {"above U+10FFFF", "\xf4\x90\x80\x80", false},
      {"F5 lead", "\xf5\x80\x80\x80", false},
      {"cut short at the end", "ok\xe4\xb8", false},
      {"cut short by ASCII", "\xe4\xb8z", false},
      {"second continuation missing", "\xf0\x9f\x98z", false},
  };
  for (const auto& c : cases) {
    // The message prints the label, since several of the texts are not printable.
    EXPECT_EQ(base::IsUtf8(c.text), c.want) << "IsUtf8(" << c.label << ")";
  }
}

}  // namespace
