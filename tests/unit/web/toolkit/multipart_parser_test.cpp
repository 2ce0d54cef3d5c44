/*
 * Runs the multipart parser over a table of bodies and limits, feeding each body whole and in
 * blocks of 1, 7 and 4096 bytes, so a result that depends on where the input is cut shows up as a
 * failure. Small builders assemble the bodies under one fixed boundary; Parse then turns a run
 * into an Outcome, which Same compares and Describe prints. The parser is fed until it refuses or
 * the body ends, then finished, and only after that asked for its form. Each run gets its own
 * upload directory, whose contents are checked along with the Outcome. Two further tests cover a
 * parser dropped before its form is taken and a directory that does not exist.
 */
#include "web/toolkit/multipart_parser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/file_contents.h"
#include "upload_test_directory.h"

namespace web {
namespace {

// The bare boundary, as the parser takes it. The two dashes in front belong to the delimiter lines
// of the body, so the builders write them.
constexpr std::string_view kBoundary = "XyZ";
// The two dashes after the boundary mark the last delimiter. It has no line break in front because
// a part from Part already ends in one.
const std::string kEnd = "--XyZ--\r\n";

// Part is one part of a body under kBoundary with the given header lines.
std::string Part(std::string_view headers, std::string_view content) {
  // headers must end each of its lines with CRLF, since the CRLF added after it is the blank line
  // that closes the header block. The CRLF after content belongs to the next delimiter: Part("A:
  // b\r\n", "x") gives "--XyZ\r\nA: b\r\n\r\nx\r\n", and the content to expect is "x".
  return "--XyZ\r\n" + std::string(headers) + "\r\n" + std::string(content) + "\r\n";
}

// Puts name between the quotes unescaped, so a name holding a quote or a backslash must arrive
// already escaped.
std::string Field(std::string_view name, std::string_view value) {
  return Part("Content-Disposition: form-data; name=\"" + std::string(name) + "\"\r\n", value);
}

// Names go in unescaped here too: the row that passes C:\\x, with two backslashes in the body,
// expects C:\x back. The type is fixed, so files built here are expected as text/plain, while rows
// that use Part without a Content-Type expect application/octet-stream.
std::string File(std::string_view name, std::string_view filename, std::string_view content) {
  return Part("Content-Disposition: form-data; name=\"" + std::string(name) + "\"; filename=\"" +
                  std::string(filename) + "\"\r\nContent-Type: text/plain\r\n",
              content);
}

std::string Repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out.append(text);
  return out;
}

// Lets a table row change one limit and keep the defaults of the others. The parameter is a plain
// function pointer, so a lambda passed here cannot capture.
MultipartOptions With(void (*change)(MultipartOptions&)) {
  MultipartOptions options;
  change(options);
  return options;
}

// What the client said about a file plus the bytes found on disk. Path and size are left out
// because Parse checks them itself, and the path is not known in advance.
struct WantFile {
  std::string field;
  std::string client_name;
  std::string content_type;
  std::string content;
};

// On a failure both lists stay empty, as Parse returns before it takes a form; Refused builds the
// matching expectation.
struct Outcome {
  int code = 0;  // the failure's code, 0 for a form
  std::vector<FormField> fields;
  std::vector<WantFile> files;
};

Outcome Refused(int code) { return Outcome{code, {}, {}}; }

// Parse feeds body to a parser in blocks of block_size bytes (all at once for 0) and checks
// the upload directory against the outcome: a failure leaves it empty, a form's files are
// there, private to the server, under names of their own.
Outcome Parse(const std::string& body, const MultipartOptions& options, std::size_t block_size,
              const UploadTestDirectory& directory, std::vector<std::string>& problems) {
  Outcome outcome;
  MultipartParser parser(kBoundary, directory.Path(), options);
  bool ok = true;
  // One more than the size takes the whole body in a single step. An empty body never enters the
  // loop, so it reaches Finish without a Feed.
  const std::size_t step = block_size == 0 ? body.size() + 1 : block_size;
  for (std::size_t at = 0; ok && at < body.size(); at += step) {
    // substr shortens the last block by itself: a body of 10 bytes in steps of 7 is fed as 7 and
    // then 3. A refusal ends the loop, so nothing is fed after it.
    ok = parser.Feed(std::string_view(body).substr(at, step));
  }
  // Finish runs only when every block was accepted. It is what turns a body that merely stops,
  // such as one without its final boundary, into a failure.
  if (!ok || !parser.Finish()) {
    outcome.code = parser.Failure().code;
    // The parser is still alive here, so it has to remove its files on the failure itself; leaving
    // that to its destructor would be reported.
    if (!directory.Entries().empty()) problems.push_back("files left behind after the failure");
    return outcome;
  }
  MultipartForm form = parser.TakeForm();
  outcome.fields = form.fields;
  // Catches both a file missing from the directory and a stray one the form does not mention. A
  // part with an empty filename counts as a file as well.
  if (directory.Entries().size() != form.files.size()) {
    problems.push_back(std::to_string(directory.Entries().size()) + " files in the directory");
  }
  for (const UploadedFile& file : form.files) {
    std::filesystem::path path(file.path);
    struct stat status {};
    // A file must lie directly in the upload directory, must not bear the name the client sent,
    // and must be readable and writable by its owner alone. The mask 0777 drops the file type bits
    // of st_mode before the comparison with 0600.
    if (path.parent_path() != directory.Path() || path.filename() == file.client_name ||
        ::stat(file.path.c_str(), &status) != 0 || (status.st_mode & 0777) != 0600) {
      problems.push_back("file " + file.path + " is not a private file of the directory");
    }
    std::optional<std::string> content = base::ReadFileContents(file.path);
    // The marker keeps an unreadable file from dereferencing an empty optional and makes it show
    // up as a mismatch in Same.
    std::string text = content ? *content : "<unreadable>";
    // Compares the size the parser reported with the bytes that are really on disk.
    if (text.size() != file.size) problems.push_back("size of " + file.path + " is wrong");
    outcome.files.push_back(WantFile{file.field, file.client_name, file.content_type, text});
  }
  return outcome;
}

// Values, client names and contents are cut to 40 bytes, so a 70 KiB name does not flood the
// message. Two outcomes that differ only further on therefore print alike, though Same tells them
// apart.
std::string Describe(const Outcome& outcome) {
  std::string text = "code " + std::to_string(outcome.code) + ", fields {";
  for (const FormField& field : outcome.fields) {
    text += field.name + "=" + field.value.substr(0, 40) + ";";
  }
  text += "}, files {";
  for (const WantFile& file : outcome.files) {
    text += file.field + ":" + file.client_name.substr(0, 40) + ":" + file.content_type + ":" +
            file.content.substr(0, 40) + ";";
  }
  return text + "}";
}

// The counts are compared first, so the loops below can index both sides with one counter. Order
// matters: the same fields in another order are a mismatch.
bool Same(const Outcome& got, const Outcome& want) {
  if (got.code != want.code || got.fields.size() != want.fields.size() ||
      got.files.size() != want.files.size()) {
    return false;
  }
  for (std::size_t i = 0; i < got.fields.size(); ++i) {
    if (got.fields[i].name != want.fields[i].name || got.fields[i].value != want.fields[i].value) {
      return false;
    }
  }
  for (std::size_t i = 0; i < got.files.size(); ++i) {
    const WantFile& a = got.files[i];
    const WantFile& b = want.files[i];
    if (a.field != b.field || a.client_name != b.client_name || a.content_type != b.content_type ||
        a.content != b.content) {
      return false;
    }
  }
  return true;
}

TEST(MultipartParser, Table) {
  // 70 << 10 is 71680 bytes. One row raises max_header_size to 131072 and expects the name back
  // whole; another keeps the default and expects 413.
  const std::string long_name(70 << 10, 'n');
  // The bytes ff and fe never occur in UTF-8, and c3 needs a continuation byte where "(" follows.
  const std::string invalid_utf8 = "\xff\xfe\xc3(";
  // Malformed bodies expect 400 and exceeded limits 413. Limits are inclusive: with max_file_size
  // 10 a file of 10 bytes passes and one of 11 is refused. The request limit counts headers and
  // delimiters too, so 200 bytes of content already exceed a limit of 200. In the padding row,
  // substr(7) drops the leading "--XyZ\r\n" of a field so that a padded delimiter line can take
  // its place.
  struct {
    std::string name;
    std::string body;
    MultipartOptions options;
    Outcome want;
  } cases[] = {
      {"one field", Field("a", "1") + kEnd, {}, {0, {{"a", "1"}}, {}}},
      {"fields and two files",
       Field("title", "hello") + File("one", "a.txt", "first") + File("two", "b.txt", "second") +
           Field("n", "") + kEnd,
       {},
       {0,
        {{"title", "hello"}, {"n", ""}},
        {{"one", "a.txt", "text/plain", "first"}, {"two", "b.txt", "text/plain", "second"}}}},
      {"empty file",
       File("f", "empty.txt", "") + kEnd,
       {},
       {0, {}, {{"f", "empty.txt", "text/plain", ""}}}},
      {"no file chosen, no content type",
       Part("Content-Disposition: form-data; name=\"f\"; filename=\"\"\r\n", "") + kEnd,
       {},
       {0, {}, {{"f", "", "application/octet-stream", ""}}}},
      {"quotes escaped in names",
       Part("Content-Disposition: form-data; name=\"a\\\"b\"; filename=\"q\\\"u\\\\o.txt\"\r\n",
            "x") +
           kEnd,
       {},
       {0, {}, {{"a\"b", "q\"u\\o.txt", "application/octet-stream", "x"}}}},
      {"UTF-8 names and value",
       File("名前", "ü😀.txt", "é") + Field("emoji", "😀") + kEnd,
       {},
       {0, {{"emoji", "😀"}}, {{"名前", "ü😀.txt", "text/plain", "é"}}}},
      {"invalid UTF-8 kept as bytes",
       File(invalid_utf8, invalid_utf8, invalid_utf8) + kEnd,
       {},
       {0, {}, {{invalid_utf8, invalid_utf8, "text/plain", invalid_utf8}}}},
      {"path separators stay in the value",
       File("f", "../../etc/passwd", "root") + File("g", "/abs/x", "") + File("h", "C:\\\\x", "") +
           kEnd,
       {},
       {0,
        {},
        {{"f", "../../etc/passwd", "text/plain", "root"},
         {"g", "/abs/x", "text/plain", ""},
         {"h", "C:\\x", "text/plain", ""}}}},
      {"preamble, padding and epilogue ignored",
       "preamble\r\n--XyZ \t\r\nContent-Disposition: form-data; name=a\r\n\r\n1\r\n--XyZ--"
       "epilogue --XyZ junk",
       {},
       {0, {{"a", "1"}}, {}}},
      {"header names and values of any case, unknown headers ignored",
       Part("content-disposition: FORM-DATA; NAME=\"a\"\r\nX-Other: y\r\n", "1") + kEnd,
       {},
       {0, {{"a", "1"}}, {}}},
      {"near-delimiters inside content",
       File("f", "n", "a\r\n--XyY\r\n-XyZ x--XyZ\n--XyZ\r-") + kEnd,
       {},
       {0, {}, {{"f", "n", "text/plain", "a\r\n--XyY\r\n-XyZ x--XyZ\n--XyZ\r-"}}}},
      {"binary content with CRs and NULs",
       File("f", "bin", std::string("\0\r\r\n\0\xff", 6)) + kEnd,
       {},
       {0, {}, {{"f", "bin", "text/plain", std::string("\0\r\r\n\0\xff", 6)}}}},
      {"64 KiB+ header within a raised limit",
       File("f", long_name, "x") + kEnd,
       With([](MultipartOptions& o) { o.max_header_size = 128 << 10; }),
       {0, {}, {{"f", long_name, "text/plain", "x"}}}},
      {"file at its limit",
       File("f", "n", "0123456789") + kEnd,
       With([](MultipartOptions& o) { o.max_file_size = 10; }),
       {0, {}, {{"f", "n", "text/plain", "0123456789"}}}},
      {"parts at their limit",
       Field("a", "1") + Field("b", "2") + kEnd,
       With([](MultipartOptions& o) { o.max_parts = 2; }),
       {0, {{"a", "1"}, {"b", "2"}}, {}}},

      {"missing final boundary", File("f", "n", "x"), {}, Refused(400)},
      {"final boundary cut short", File("f", "n", "x") + "--XyZ-", {}, Refused(400)},
      {"empty body", "", {}, Refused(400)},
      {"no boundary at all", "just text", {}, Refused(400)},
      {"LF line ends",
       "--XyZ\nContent-Disposition: form-data; name=\"a\"\n\n1\n--XyZ--\n",
       {},
       Refused(400)},
      {"part without Content-Disposition",
       Part("Content-Type: text/plain\r\n", "x") + kEnd,
       {},
       Refused(400)},
      {"part without headers", Part("", "x") + kEnd, {}, Refused(400)},
      {"disposition not form-data",
       Part("Content-Disposition: attachment; name=a\r\n", "x") + kEnd,
       {},
       Refused(400)},
      {"disposition without name",
       Part("Content-Disposition: form-data; filename=a\r\n", "x") + kEnd,
       {},
       Refused(400)},
      {"two dispositions",
       Part("Content-Disposition: form-data; name=a\r\nContent-Disposition: form-data; name=b\r\n",
            "x") +
           kEnd,
       {},
       Refused(400)},
      {"a name given twice",
       Part("Content-Disposition: form-data; name=a; name=b\r\n", "x") + kEnd,
       {},
       Refused(400)},
      {"unterminated quoted name",
       Part("Content-Disposition: form-data; name=\"a\r\n", "x") + kEnd,
       {},
       Refused(400)},
      {"header line without colon",
       Part("Content-Disposition: form-data; name=a\r\nbroken\r\n", "x") + kEnd,
       {},
       Refused(400)},
      {"folded header line",
       Part("Content-Disposition: form-data;\r\n name=a\r\n", "x") + kEnd,
       {},
       Refused(400)},
      {"bare LF inside a header",
       Part("Content-Disposition: form-data; name=a\nX: y\r\n", "x") + kEnd,
       {},
       Refused(400)},
      {"boundary followed by other bytes",
       Field("a", "1") + "--XyZjunk\r\n" + kEnd,
       {},
       Refused(400)},
      {"malformed part after a complete file",
       File("f", "n", "kept until the failure") + Part("broken\r\n", "x") + kEnd,
       {},
       Refused(400)},

      {"10,000 parts", Repeat(Field("a", "1"), 10000) + kEnd, {}, Refused(413)},
      {"one part more than the limit", Field("a", "1") + Field("b", "2") + Field("c", "3") + kEnd,
       With([](MultipartOptions& o) { o.max_parts = 2; }), Refused(413)},
      {"64 KiB+ header", File("f", long_name, "x") + kEnd, {}, Refused(413)},
      {"header block never ending",
       "--XyZ\r\nContent-Disposition: form-data; name=a\r\n" + std::string(70 << 10, 'h'),
       {},
       Refused(413)},
      {"endless transport padding", "--XyZ" + std::string(70 << 10, ' '), {}, Refused(413)},
      {"transport padding over the header limit, then a line end",
       "--XyZ" + std::string(9 << 10, ' ') + "\r\n" + Field("a", "1").substr(7) + kEnd, {},
       Refused(413)},
      {"file over its limit after another file",
       File("ok", "a", "small") + File("f", "n", "01234567890") + kEnd,
       With([](MultipartOptions& o) { o.max_file_size = 10; }), Refused(413)},
      {"field over its limit", Field("a", std::string(11, 'v')) + kEnd,
       With([](MultipartOptions& o) { o.max_field_size = 10; }), Refused(413)},
      {"body over the request limit", File("f", "n", std::string(200, 'x')) + kEnd,
       With([](MultipartOptions& o) { o.max_request_size = 200; }), Refused(413)},
  };
  for (const auto& c : cases) {
    // Blocks of one byte cut every delimiter, header and CRLF at each possible place, so the
    // parser has to carry partial matches from one Feed to the next.
    for (std::size_t block_size :
         {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
      // A new directory for each run keeps leftovers of one run from being counted in the next.
      UploadTestDirectory directory;
      std::vector<std::string> problems;
      Outcome got = Parse(c.body, c.options, block_size, directory, problems);
      EXPECT_TRUE(Same(got, c.want)) << "Parse(" << c.name << ", blocks of " << block_size
                                     << ") = " << Describe(got) << "; want " << Describe(c.want);
      // Reported apart from the Outcome, since a form can match in full while its files on disk
      // are wrong.
      for (const std::string& problem : problems) {
        ADD_FAILURE() << "Parse(" << c.name << ", blocks of " << block_size << "): " << problem;
      }
    }
  }
}

TEST(MultipartParser, FilesGoWithAParserWhoseFormIsNotTaken) {
  // Declared outside the inner block so that it outlives the parser and can be inspected after the
  // parser's destructor has run.
  UploadTestDirectory directory;
  {
    MultipartParser parser(kBoundary, directory.Path(), {});
    // No closing delimiter follows, so the second file is still unfinished when the parser goes
    // away.
    ASSERT_TRUE(parser.Feed(File("f", "a", "x") + File("g", "b", "half")));
    // Shows that both files were on disk; without this, a parser that had created none would pass
    // the check at the end.
    ASSERT_EQ(directory.Entries().size(), 2u);
  }
  EXPECT_TRUE(directory.Entries().empty()) << "files left after the parser went away";
}

TEST(MultipartParser, UnwritableDirectoryIsAServerFailure) {
  MultipartParser parser(kBoundary, "/nonexistent-upload-dir", {});
  // The failure has to come from Feed, when the file cannot be created, and not wait for Finish.
  // The body is well formed, so the code is 500 and not one of the client errors.
  EXPECT_FALSE(parser.Feed(File("f", "a", "x") + kEnd));
  EXPECT_EQ(parser.Failure().code, 500) << parser.Failure().message;
}

}  // namespace
}  // namespace web
