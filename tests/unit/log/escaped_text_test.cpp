#include "log/escaped_text.h"

#include <gtest/gtest.h>

#include <string>

namespace logging {
namespace {

TEST(EscapedText, Table) {
  using namespace std::string_literals;
  struct {
    std::string text;
    std::string want;
  } cases[] = {
      {"", ""},
      {"/test", "/test"},
      {"1.2.3.4, 10.0.0.1", "1.2.3.4, 10.0.0.1"},
      {"/a b\"c'%", "/a b\"c'%"},
      {"/abc\r", "/abc\\x0D"},
      {"/a\r\n[trellis] Completed 200 OK", "/a\\x0D\\x0A[trellis] Completed 200 OK"},
      {"\x1B[31mred\x1B[0m", "\\x1B[31mred\\x1B[0m"},
      {"/nul\0byte"s, "/nul\\x00byte"},
      {"\t\x1F\x7F", "\\x09\\x1F\\x7F"},
      {" ~", " ~"},
      // The backslash is escaped too, so that an escape in the log always stands for one byte.
      {"/a\\x0Ab", "/a\\x5Cx0Ab"},
      {"\\", "\\x5C"},
      // UTF-8 and other bytes from 0x80 up are kept as they are.
      {"/caf\xC3\xA9/\xF0\x9F\x98\x80", "/caf\xC3\xA9/\xF0\x9F\x98\x80"},
      {"\x80\xFF\xC3", "\x80\xFF\xC3"},
  };
  for (const auto& c : cases) {
    EscapedText escaped(c.text);
    std::string got(static_cast<std::string_view>(escaped));
    EXPECT_EQ(got, c.want) << "EscapedText(\"" << c.text << "\") = \"" << got << "\"; want \""
                           << c.want << "\"";
  }
}

TEST(EscapedText, PlainTextIsNotCopied) {
  std::string text = "/test";
  EscapedText escaped(text);
  EXPECT_EQ(static_cast<std::string_view>(escaped).data(), text.data());
}

TEST(EscapedText, LongText) {
  // 64 KiB of line feeds grow four times; the text before the first one is kept whole.
  std::string text = "/start" + std::string(1 << 16, '\n');
  EscapedText escaped(text);
  std::string_view got = escaped;
  EXPECT_EQ(got.size(), 6 + 4 * (std::size_t{1} << 16));
  EXPECT_TRUE(got.starts_with("/start\\x0A\\x0A"));
  EXPECT_EQ(got.find('\n'), std::string_view::npos);
}

}  // namespace
}  // namespace logging
