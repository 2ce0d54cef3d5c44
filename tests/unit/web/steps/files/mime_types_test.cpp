/*
 * Checks the mapping from file extensions to content types: the built-in entries, entries loaded
 * from types files, and the lookup that uses the host's files. Tables are filled in layers, with a
 * later entry replacing an earlier one for the same extension. Text types gain a UTF-8 charset
 * when they are stored unless they already name one, so a lookup returns the complete header
 * value.
 */
#include "web/steps/files/mime_types.h"

#include <gtest/gtest.h>

#include "support/run_dir.h"

namespace web {
namespace {

// Lookups ignore letter case but need the leading dot, so ".PNG" is found and "css" is not. An
// unknown extension yields an empty string, which leaves the choice to the caller.
TEST(MimeTypeTable, Builtin) {
  struct {
    std::string_view extension;
    std::string_view want;
  } cases[] = {
      {".css", "text/css; charset=utf-8"},
      {".gif", "image/gif"},
      {".htm", "text/html; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".jpg", "image/jpeg"},
      {".js", "application/x-javascript"},
      {".pdf", "application/pdf"},
      {".png", "image/png"},
      {".xml", "text/xml; charset=utf-8"},
      {".PNG", "image/png"},
      {".txt", ""},
      {"", ""},
      {"css", ""},
  };
  MimeTypeTable table = MimeTypeTable::Builtin();
  for (const auto& c : cases) {
    std::string_view got = table.Find(c.extension);
    EXPECT_EQ(got, c.want) << "Find(\"" << c.extension << "\") = " << got << "; want " << c.want;
  }
}

TEST(MimeTypeTable, LoadFileReplacesEarlierEntries) {
  testing_support::RunDir dir;
  // Covers the line format: a tab or a space separates fields, one type may list several
  // extensions, and "#" starts a comment even after an entry. A type without extensions adds
  // nothing.
  dir.Write("first.types",
            "# a comment line\n"
            "text/javascript\tjs mjs\n"
            "image/x-png png\n"
            "text/csv csv # comma-separated values\n"
            "application/only-a-type\n"
            "\n");
  dir.Write("second.types",
            "image/png png\n"
            "text/markdown md\n");
  struct {
    std::string_view extension;
    std::string_view want;
  } cases[] = {
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".png", "image/png"},
      {".csv", "text/csv; charset=utf-8"},
      {".#", ""},
      {".comma-separated", ""},
      {".md", "text/markdown; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
  };
  MimeTypeTable table = MimeTypeTable::Builtin();
  // The order of loading matters: the first file sets .png to image/x-png and the second sets it
  // back to image/png. ASSERT stops the test here, since the lookups mean nothing without both
  // files.
  ASSERT_TRUE(table.LoadFile(dir.Path() + "/first.types"));
  ASSERT_TRUE(table.LoadFile(dir.Path() + "/second.types"));
  // Tried before the lookups, so they also show that a file that cannot be loaded leaves the
  // earlier entries in place.
  EXPECT_FALSE(table.LoadFile(dir.Path() + "/missing.types"));
  // The .css row comes from neither file, so it shows that loading adds to the built-in entries
  // instead of clearing them.
  for (const auto& c : cases) {
    std::string_view got = table.Find(c.extension);
    EXPECT_EQ(got, c.want) << "Find(\"" << c.extension << "\") = " << got << "; want " << c.want;
  }
}

TEST(MimeTypeTable, TextTypesGetUtf8UnlessTheyNameACharset) {
  // Other parameters do not count as a charset: "format=flowed" is kept and the charset is
  // appended after it. The parameter name is matched in any letter case, and image/svg+xml gets
  // nothing because only types under text/ are extended.
  struct {
    std::string_view type;
    std::string_view want;
  } cases[] = {
      {"text/plain", "text/plain; charset=utf-8"},
      {"text/plain; charset=us-ascii", "text/plain; charset=us-ascii"},
      {"text/plain;CharSet=latin1", "text/plain;CharSet=latin1"},
      {"text/plain; format=flowed", "text/plain; format=flowed; charset=utf-8"},
      {"image/svg+xml", "image/svg+xml"},
      {"application/json", "application/json"},
  };
  for (const auto& c : cases) {
    // A new table for each row, so that a type stored by an earlier row cannot answer for this
    // one.
    MimeTypeTable table;
    table.Set(".x", c.type);
    std::string_view got = table.Find(".x");
    EXPECT_EQ(got, c.want) << "Set(\".x\", \"" << c.type << "\") stores " << got << "; want "
                           << c.want;
  }
}

TEST(TypeByExtension, HostTable) {
  // Whatever the host's files say, these hold: HTML is text and gets UTF-8, and an extension
  // nobody knows has no type.
  EXPECT_EQ(TypeByExtension(".html"), "text/html; charset=utf-8");
  // An empty result for unknown extensions has to hold on every host, whichever types files it
  // has.
  EXPECT_EQ(TypeByExtension(".no-such-extension"), "");
  EXPECT_EQ(TypeByExtension(""), "");
}

}  // namespace
}  // namespace web
