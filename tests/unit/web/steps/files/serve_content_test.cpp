#include "web/steps/files/serve_content.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "base/unique_fd.h"
#include "support/range_header.h"
#include "support/response_recorder.h"
#include "support/run_dir.h"
#include "web/http/http_date.h"
#include "web/steps/files/http_range.h"

namespace web {
namespace {

using testing_support::MakeRequest;
using testing_support::OneByteParts;
using testing_support::ResponseRecorder;

constexpr std::time_t kModified = 1700000000;  // Tue, 14 Nov 2023 22:13:20 GMT

// Digits returns size bytes "0123456789012...", so that every range's content is predictable.
std::string Digits(std::size_t size) {
  std::string text;
  // The digit at offset i is i % 10, so bytes 95 to 99 read "56789" and a range that is off by one
  // shows up in the body.
  for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('0' + i % 10);
  return text;
}

// ServeContentTest serves files of a temporary directory through an in-memory response.
class ServeContentTest : public testing::Test {
 protected:
  struct Answer {
    ResponseRecorder recorder;
    // Reads the headers that were sent, not the ones that can still be edited through the
    // recorder's Headers().
    HeaderMap& headers() { return recorder.sent_headers; }
  };

  // Serve writes the file, then answers the request with it; size overrides the file's size.
  std::unique_ptr<Answer> Serve(std::string_view name, std::string_view content,
                                std::string_view method = "GET",
                                std::vector<std::pair<std::string, std::string>> headers = {},
                                std::optional<std::int64_t> size = std::nullopt,
                                std::string_view preset_type = "",
                                std::time_t modified = kModified) {
    dir_.Write(std::string("public/") + std::string(name), content);
    base::UniqueFd fd(::open((dir_.Path() + "/public/" + std::string(name)).c_str(), O_RDONLY));
    EXPECT_TRUE(fd.Valid());
    auto answer = std::make_unique<Answer>();
    if (!preset_type.empty()) answer->recorder.Headers().Set("Content-Type", preset_type);
    ResponseTracker tracker(answer->recorder);
    Request request = MakeRequest(std::string(method), "/" + std::string(name), std::move(headers));
    ServeContent(tracker, request,
                 ServedFile{fd.Get(), name,
                            size.value_or(static_cast<std::int64_t>(content.size())), modified});
    return answer;
  }

  testing_support::RunDir dir_;
};

TEST_F(ServeContentTest, WholeFile) {
  auto answer = Serve("site.css", "body { color: red }\n");
  EXPECT_EQ(answer->recorder.status, 200);
  EXPECT_EQ(answer->recorder.body, "body { color: red }\n");
  EXPECT_EQ(answer->headers().Get("Content-Type"), "text/css; charset=utf-8");
  EXPECT_EQ(answer->headers().Get("Content-Length"), "20");
  EXPECT_EQ(answer->headers().Get("Accept-Ranges"), "bytes");
  EXPECT_EQ(answer->headers().Get("Last-Modified"), "Tue, 14 Nov 2023 22:13:20 GMT");
}

// Files served one after another on one thread each carry their own time, also when a time
// comes back after another or is the epoch itself.
TEST_F(ServeContentTest, LastModifiedFollowsEachFile) {
  struct {
    std::time_t modified;
    std::string_view want;
  } cases[] = {
      {kModified, "Tue, 14 Nov 2023 22:13:20 GMT"},
      {kModified + 1, "Tue, 14 Nov 2023 22:13:21 GMT"},
      {kModified, "Tue, 14 Nov 2023 22:13:20 GMT"},
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
      {kModified + 86400, "Wed, 15 Nov 2023 22:13:20 GMT"},
      {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
  };
  for (const auto& c : cases) {
    auto answer = Serve("a.txt", "a", "GET", {}, std::nullopt, "", c.modified);
    EXPECT_EQ(answer->headers().Get("Last-Modified"), c.want) << c.modified;
  }
}

TEST_F(ServeContentTest, ContentType) {
  std::string large_text(5000, 'x');
  // The control byte would make the content look binary if it were sniffed, so the expected
  // text/plain shows that only the start of the file is examined.
  large_text[4000] = '\x01';  // beyond the kSniffLength bytes that are sniffed
  // A type already set wins over the extension, and the extension wins over the content: page.html
  // holds plain words and is still HTML. In "dir.d/noext" the dot belongs to the directory, so the
  // file counts as having no extension. Contents with zero bytes are built with an explicit
  // length, as a plain literal would end at the first one.
  struct {
    std::string name;
    std::string content;
    std::string preset;
    std::string_view want;
  } cases[] = {
      {"page.html", "plain words", "", "text/html; charset=utf-8"},
      {"notes", "plain words", "", "text/plain; charset=utf-8"},
      {"page.unknown-ext", "<html><body>hi", "", "text/html; charset=utf-8"},
      {"blob", std::string("\x89PNG\r\n\x1A\n\0\0\0\0", 12), "", "image/png"},
      {"binary", std::string("\0\1\2\3", 4), "", "application/octet-stream"},
      {"large", large_text, "", "text/plain; charset=utf-8"},
      {"empty", "", "", "text/plain; charset=utf-8"},
      {"kept.css", "x", "application/x-kept", "application/x-kept"},
      {"dir.d/noext", "x", "", "text/plain; charset=utf-8"},
  };
  for (const auto& c : cases) {
    auto answer = Serve(c.name, c.content, "GET", {}, std::nullopt, c.preset);
    std::string_view got = answer->headers().Get("Content-Type");
    EXPECT_EQ(got, c.want) << "Content-Type of " << c.name << " = " << got << "; want " << c.want;
    // Sniffing reads the start of the file, which must still be sent whole.
    EXPECT_EQ(answer->recorder.body, c.content) << c.name;
  }
}

// Content-Length is the length of the range, not of the file: "bytes=95-" sends 5 bytes while
// Content-Range still names the total of 100. A range that covers the whole file is answered with
// 206 as well.
TEST_F(ServeContentTest, SingleRange) {
  std::string content = Digits(100);
  struct {
    std::string range;
    std::string want_content_range;
    std::string want_body;
  } cases[] = {
      {"bytes=0-9", "bytes 0-9/100", content.substr(0, 10)},
      {"bytes=95-", "bytes 95-99/100", content.substr(95)},
      {"bytes=-3", "bytes 97-99/100", content.substr(97)},
      {"bytes=90-1000", "bytes 90-99/100", content.substr(90)},
      {"bytes=0-99", "bytes 0-99/100", content},
      // One satisfiable range among others that select nothing is a plain single range.
      {"bytes=0-1,200-", "bytes 0-1/100", content.substr(0, 2)},
      {"bytes=100-,-0,98-", "bytes 98-99/100", content.substr(98)},
  };
  for (const auto& c : cases) {
    auto answer = Serve("digits.txt", content, "GET", {{"Range", c.range}});
    EXPECT_EQ(answer->recorder.status, 206) << c.range;
    EXPECT_EQ(answer->headers().Get("Content-Range"), c.want_content_range) << c.range;
    EXPECT_EQ(answer->headers().Get("Content-Length"), std::to_string(c.want_body.size()))
        << c.range;
    EXPECT_EQ(answer->headers().Get("Accept-Ranges"), "bytes") << c.range;
    EXPECT_EQ(answer->recorder.body, c.want_body) << c.range;
  }
}

TEST_F(ServeContentTest, InvalidRange) {
  // Ranges that select nothing, bad syntax and an unknown unit get the same answer.
  for (std::string range : {"bytes=200-", "bytes=100-", "bytes=100-,200-300,-0", "bytes=9-0",
                            "bytes=x", "chars=0-1", "bytes=0-1,x"}) {
    auto answer = Serve("digits.txt", Digits(100), "GET", {{"Range", range}});
    EXPECT_EQ(answer->recorder.status, 416) << range;
    EXPECT_EQ(answer->recorder.body, "invalid range\n") << range;
    EXPECT_EQ(answer->headers().Get("Content-Type"), "text/plain; charset=utf-8") << range;
    // The form with "*" names no range but gives the real size, so a client can correct its
    // request.
    EXPECT_EQ(answer->headers().Get("Content-Range"), "bytes */100") << range;
    EXPECT_FALSE(answer->headers().Has("Accept-Ranges")) << range;
  }
}

TEST_F(ServeContentTest, WholeFileInsteadOfTheRange) {
  // Any If-Range makes the range ignored, even one whose date equals the file's own time.
  struct {
    std::string name;
    std::vector<std::pair<std::string, std::string>> headers;
    // The many-part rows need a larger file. With kMaxRangeParts + 1 one-byte ranges at every
    // second offset, twice that many bytes keep each range inside the file, so only the number of
    // parts can cause the fallback.
    std::size_t size = 100;
  } cases[] = {
      {"any If-Range", {{"Range", "bytes=0-9"}, {"If-Range", "\"some-etag\""}}},
      {"If-Range date", {{"Range", "bytes=0-9"}, {"If-Range", FormatHttpDate(kModified)}}},
      {"ranges longer than the file", {{"Range", "bytes=0-79,20-99"}}},
      {"overlapping more than once", {{"Range", "bytes=0-9,5-14,0-9"}}},
      {"more parts than the bound",
       {{"Range", OneByteParts(kMaxRangeParts + 1)}},
       2 * (kMaxRangeParts + 1)},
      {"16,000 parts", {{"Range", OneByteParts(16000)}}, 32000},
      {"If-None-Match ignored", {{"If-None-Match", "*"}}},
  };
  for (const auto& c : cases) {
    auto answer = Serve("digits.txt", Digits(c.size), "GET", c.headers);
    EXPECT_EQ(answer->recorder.status, 200) << c.name;
    // Compared inside EXPECT_TRUE so that a failure does not print bodies of up to 32,000 bytes.
    EXPECT_TRUE(answer->recorder.body == Digits(c.size)) << c.name;
    EXPECT_EQ(answer->headers().Get("Content-Length"), std::to_string(c.size)) << c.name;
    EXPECT_FALSE(answer->headers().Has("Content-Range")) << c.name;
  }
}

// Part is one part of a multipart/byteranges body.
struct Part {
  std::map<std::string, std::string> headers;
  std::string body;
};

// ParseMultipart splits a multipart body by its boundary (RFC 2046 section 5.1.1).
std::vector<Part> ParseMultipart(std::string body, const std::string& boundary) {
  std::vector<Part> parts;
  const std::string delimiter = "--" + boundary;
  // The framing at both ends is checked first, because the loop below relies on it to find the
  // parts and the closing delimiter.
  EXPECT_TRUE(body.starts_with(delimiter + "\r\n"));
  EXPECT_TRUE(body.ends_with("\r\n" + delimiter + "--\r\n"));
  // The first delimiter has no line break before it. Adding one lets the same search find every
  // delimiter, and "--" inside a part's content is not mistaken for one.
  body = "\r\n" + body;
  std::size_t at = 0;
  while (true) {
    std::size_t start = body.find("\r\n" + delimiter, at);
    if (start == std::string::npos) break;
    // Moves past the line break and the delimiter. With boundary "X" the delimiter "--X" has 3
    // characters, so a match at 0 moves to 5, and skipping the following CRLF puts the part's text
    // at 7.
    start += 2 + delimiter.size();
    // Two more dashes mark the closing delimiter, which no part follows.
    if (body.compare(start, 2, "--") == 0) break;
    start += 2;  // CRLF after the delimiter
    // The line break before the next delimiter belongs to that delimiter, so it is left out of the
    // part's body. Counting it would make every body two bytes too long.
    std::size_t end = body.find("\r\n" + delimiter, start);
    std::string part_text = body.substr(start, end - start);
    std::size_t blank = part_text.find("\r\n\r\n");
    Part part;
    std::string head = part_text.substr(0, blank);
    for (std::size_t line_start = 0; line_start < head.size();) {
      std::size_t line_end = head.find("\r\n", line_start);
      // The head is cut before the blank line, so its last header has no line break of its own and
      // ends where the head ends. The next start is then past the end, which stops the loop.
      if (line_end == std::string::npos) line_end = head.size();
      std::string line = head.substr(line_start, line_end - line_start);
      std::size_t colon = line.find(": ");
      part.headers[line.substr(0, colon)] = line.substr(colon + 2);
      line_start = line_end + 2;
    }
    part.body = part_text.substr(blank + 4);
    parts.push_back(part);
    // Stays on the delimiter that ended this part, so the next search finds it again as the start
    // of the following part or as the closing one.
    at = end;
  }
  return parts;
}

TEST_F(ServeContentTest, SeveralRanges) {
  std::string content = Digits(100);
  auto answer = Serve("digits.txt", content, "GET", {{"Range", "bytes=0-9, 50-54,-5"}});
  EXPECT_EQ(answer->recorder.status, 206);
  std::string type(answer->headers().Get("Content-Type"));
  constexpr std::string_view kPrefix = "multipart/byteranges; boundary=";
  ASSERT_TRUE(type.starts_with(kPrefix)) << type;
  std::string boundary = type.substr(kPrefix.size());
  EXPECT_FALSE(boundary.empty());
  EXPECT_FALSE(answer->headers().Has("Content-Range"));
  // The length covers delimiters and part headers as well as the 10 + 5 + 5 bytes of content.
  EXPECT_EQ(answer->headers().Get("Content-Length"), std::to_string(answer->recorder.body.size()));

  struct {
    std::string content_range;
    std::string body;
  } want[] = {
      {"bytes 0-9/100", content.substr(0, 10)},
      {"bytes 50-54/100", content.substr(50, 5)},
      {"bytes 95-99/100", content.substr(95)},
  };
  std::vector<Part> parts = ParseMultipart(answer->recorder.body, boundary);
  // Has to stop the test on a mismatch, because the loop below uses the same index for both lists.
  ASSERT_EQ(parts.size(), std::size(want));
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Indexing the map adds an empty value for a missing header, so a part without it fails the
    // comparison instead of throwing.
    EXPECT_EQ(parts[i].headers["Content-Type"], "text/plain; charset=utf-8") << "part " << i;
    EXPECT_EQ(parts[i].headers["Content-Range"], want[i].content_range) << "part " << i;
    EXPECT_EQ(parts[i].body, want[i].body) << "part " << i;
  }

  // At the bound, every part is sent.
  auto bound = Serve("digits.txt", Digits(2 * kMaxRangeParts), "GET",
                     {{"Range", OneByteParts(kMaxRangeParts)}});
  EXPECT_EQ(bound->recorder.status, 206);
  std::string bound_type(bound->headers().Get("Content-Type"));
  ASSERT_TRUE(bound_type.starts_with(kPrefix)) << bound_type;
  EXPECT_EQ(ParseMultipart(bound->recorder.body, bound_type.substr(kPrefix.size())).size(),
            kMaxRangeParts);

  // Every answer gets a boundary of its own.
  auto again = Serve("digits.txt", content, "GET", {{"Range", "bytes=0-0,2-2"}});
  // The prefix is the same in both values, so different content types mean different boundaries.
  EXPECT_NE(again->headers().Get("Content-Type"), type);
}

TEST_F(ServeContentTest, IfModifiedSince) {
  struct {
    std::string since;
    int want_status;
  } cases[] = {
      {FormatHttpDate(kModified), 304},
      {FormatHttpDate(kModified + 60), 304},
      {FormatHttpDate(kModified - 1), 200},
      // Only the IMF-fixdate form is understood.
      {"Tuesday, 14-Nov-23 22:13:20 GMT", 200},
      {"Tue Nov 14 22:13:20 2023", 200},
      {"yesterday", 200},
  };
  for (const auto& c : cases) {
    // A Range goes along with each condition to show their order: an unmodified file gives 304 and
    // the range is not considered.
    auto answer = Serve("site.css", "body {}", "GET",
                        {{"If-Modified-Since", c.since}, {"Range", "bytes=0-1"}});
    // The table says whether the condition lets the file through; with the added Range, such an
    // answer is 206, not 200. A date one second before the file's time is enough for that, while
    // an equal or later date gives 304, and so does not need a body.
    int want_status = c.want_status == 200 ? 206 : 304;
    EXPECT_EQ(answer->recorder.status, want_status) << c.since;
    if (want_status != 304) continue;
    EXPECT_EQ(answer->recorder.body, "") << c.since;
    // A 304 carries no content, so the headers that describe the content must be gone too.
    EXPECT_FALSE(answer->headers().Has("Content-Type")) << c.since;
    EXPECT_FALSE(answer->headers().Has("Content-Length")) << c.since;
    EXPECT_FALSE(answer->headers().Has("Last-Modified")) << c.since;
  }
}

// HEAD must report the status and length that GET would give, including 206 and 10 for a range,
// while the body stays empty.
TEST_F(ServeContentTest, HeadSendsHeadersOnly) {
  struct {
    std::vector<std::pair<std::string, std::string>> headers;
    int want_status;
    std::string want_length;
  } cases[] = {
      {{}, 200, "100"},
      {{{"Range", "bytes=0-9"}}, 206, "10"},
  };
  for (const auto& c : cases) {
    auto answer = Serve("digits.txt", Digits(100), "HEAD", c.headers);
    EXPECT_EQ(answer->recorder.status, c.want_status);
    EXPECT_EQ(answer->recorder.body, "");
    EXPECT_EQ(answer->headers().Get("Content-Length"), c.want_length);
    EXPECT_EQ(answer->headers().Get("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(answer->headers().Get("Accept-Ranges"), "bytes");
  }
}

TEST_F(ServeContentTest, ContentEncodingLeavesTheLengthOut) {
  dir_.Write("public/page.html.gz", "compressed");
  base::UniqueFd fd(::open((dir_.Path() + "/public/page.html.gz").c_str(), O_RDONLY));
  ResponseRecorder recorder;
  // Has to be set before the call, since ServeContent decides about the length from the headers
  // already present.
  recorder.Headers().Set("Content-Encoding", "gzip");
  ResponseTracker tracker(recorder);
  Request request = MakeRequest("GET", "/page.html.gz");
  ServeContent(tracker, request, ServedFile{fd.Get(), "page.html.gz", 10, kModified});
  EXPECT_EQ(recorder.status, 200);
  // The given size of 10 matches the file exactly, so the length is missing because of the
  // encoding and not because of a mismatch.
  EXPECT_FALSE(recorder.sent_headers.Has("Content-Length"));
  EXPECT_EQ(recorder.body, "compressed");
}

TEST_F(ServeContentTest, FileShorterThanItsSizeStopsTheBody) {
  // The file shrank between its metadata and its body: the answer ends early, without hanging.
  auto answer = Serve("digits.txt", Digits(40), "GET", {}, 100);
  EXPECT_EQ(answer->recorder.status, 200);
  // The length comes from the stated size and is sent before the shortage is noticed, so the
  // client sees 100 announced and 40 delivered.
  EXPECT_EQ(answer->headers().Get("Content-Length"), "100");
  EXPECT_EQ(answer->recorder.body, Digits(40));

  // The file ends at 40, so the part for 0-4 can be read but the one for 60-69 has no bytes at
  // all.
  auto ranged = Serve("digits.txt", Digits(40), "GET", {{"Range", "bytes=0-4,60-69"}}, 100);
  EXPECT_EQ(ranged->recorder.status, 206);
  EXPECT_LT(ranged->recorder.body.size(),
            std::stoul(std::string(ranged->headers().Get("Content-Length"))));
  // A closing delimiter would make the cut body look complete to a client that parses the parts.
  EXPECT_FALSE(ranged->recorder.body.ends_with("--\r\n")) << "the closing delimiter was sent";
}

}  // namespace
}  // namespace web
