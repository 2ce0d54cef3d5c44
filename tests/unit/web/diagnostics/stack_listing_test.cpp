/*
 * Checks how recorded stack frames become text, in two groups. The FormatStackListing test feeds
 * hand-made frames and in-memory sources to the formatter, so it needs no real throw. The
 * StackListing tests throw for real through small helper functions, take the listing in a catch
 * block or from an exception_ptr, and compare lines of it with the source text of the helpers
 * themselves. The names and throwing statements of those helpers are therefore expected data:
 * rewording one breaks the strings that quote it. A function compiled under a false file name at
 * the end covers a source that cannot be opened.
 */
#include "web/diagnostics/stack_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/spawn.hpp>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "web/diagnostics/throw_site/exception_trace.h"

namespace web {
namespace {

// FakeSources is a SourceReader over in-memory files that counts how often each is read.
struct FakeSources {
  // A path that is absent here makes the reader return nullopt, which is how a case plays an
  // unreadable file.
  std::map<std::string, std::string> files;
  // Failed lookups count too, because the counter goes up before the file is searched for.
  std::map<std::string, int> reads;

  // The returned function holds a pointer to this object, so the object must stay alive and in
  // place for as long as the reader is used.
  SourceReader Reader() {
    return [this](const std::string& path) -> std::optional<std::string> {
      ++reads[path];
      auto found = files.find(path);
      if (found == files.end()) return std::nullopt;
      return found->second;
    };
  }
};

TEST(FormatStackListing, Frames) {
  const std::map<std::string, std::string> files = {
      {"/src/a.cpp", "int a;\n  void Run() {  \n\tFail();\r\n"},
      {"/src/b.cpp", "b1\nb2"},
  };
  struct {
    std::string name;
    std::vector<StackFrame> frames;
    std::string want;
    // Compared as a whole map, so a path that must not be opened is simply left out. Frames in
    // a.cpp, b.cpp and a.cpp again expect two reads of a.cpp, since just the file read last is
    // kept; an empty file name expects no read.
    std::map<std::string, int> want_reads;
  } cases[] = {
      {"source line and short name",
       {{"/src/a.cpp", 2, 0x4a2f, "web::Job::Run() const"}},
       "/src/a.cpp:2 (0x4a2f)\n\tJob::Run: void Run() {\n",
       {{"/src/a.cpp", 1}}},
      {"consecutive frames of one file read it once",
       {{"/src/a.cpp", 3, 0x10, "web::Fail()"}, {"/src/a.cpp", 2, 0x20, "web::Job::Run()"}},
       "/src/a.cpp:3 (0x10)\n\tFail: Fail();\n/src/a.cpp:2 (0x20)\n\tJob::Run: void Run() {\n",
       {{"/src/a.cpp", 1}}},
      {"a file is read again after another one",
       {{"/src/a.cpp", 1, 0x1, "f"}, {"/src/b.cpp", 2, 0x2, "g"}, {"/src/a.cpp", 1, 0x3, "h"}},
       "/src/a.cpp:1 (0x1)\n\tf: int a;\n/src/b.cpp:2 (0x2)\n\tg: b2\n/src/a.cpp:1 (0x3)\n"
       "\th: int a;\n",
       {{"/src/a.cpp", 2}, {"/src/b.cpp", 1}}},
      {"lines out of range; the empty line after the last line feed is in range",
       {{"/src/a.cpp", 0, 0x1, "f"}, {"/src/a.cpp", 4, 0x2, "f"}, {"/src/a.cpp", 5, 0x3, "f"}},
       "/src/a.cpp:0 (0x1)\n\tf: ???\n/src/a.cpp:4 (0x2)\n\tf: \n/src/a.cpp:5 (0x3)\n\tf: ???\n",
       {{"/src/a.cpp", 1}}},
      {"unknown function",
       {{"/src/b.cpp", 1, 0xabcdef, ""}},
       "/src/b.cpp:1 (0xabcdef)\n\t???: b1\n",
       {{"/src/b.cpp", 1}}},
      {"an unreadable file gives the first line and keeps the file read last",
       {{"/src/a.cpp", 1, 0x1, "f"}, {"/gone.cpp", 7, 0x2, "g"}, {"/src/a.cpp", 3, 0x3, "h"}},
       "/src/a.cpp:1 (0x1)\n\tf: int a;\n/gone.cpp:7 (0x2)\n/src/a.cpp:3 (0x3)\n\th: Fail();\n",
       {{"/src/a.cpp", 1}, {"/gone.cpp", 1}}},
      {"unknown file", {{"", 0, 0x7f00, "memcpy"}}, "?:0 (0x7f00)\n", {}},
      {"no frames", {}, "", {}},
  };
  for (const auto& c : cases) {
    // New sources for each case start the read counts at zero.
    FakeSources sources{files, {}};
    std::string got = FormatStackListing(c.frames, sources.Reader());
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(sources.reads, c.want_reads) << c.name;
    // The structured listing gives every frame its own part of the same text.
    FakeSources again{files, {}};
    // Uses its own reader so that these reads do not add to the counts checked above.
    std::vector<ListedFrame> listed = ListStackFrames(c.frames, again.Reader());
    EXPECT_EQ(listed.size(), c.frames.size()) << c.name;
    EXPECT_EQ(ListingText(listed), c.want) << c.name;
  }
}

// getline drops the line feed and gives no extra element after a final one, so a listing of two
// full lines yields two strings.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ListingOf runs the function, which must throw, and returns the listing of what it threw.
template <class F>
std::string ListingOf(F function) {
  try {
    function();
  } catch (...) {
    // Has to be called inside the handler, because outside it there is no current exception to
    // list.
    return CurrentExceptionStackListing();
  }
  // Reached when the function returned normally; ADD_FAILURE records that and goes on, so a value
  // must still be returned.
  ADD_FAILURE() << "nothing was thrown";
  return "";
}

// Kept out of line so that it has a stack frame of its own. Its throw statement is quoted word for
// word in ExpectThrowerFirst.
[[gnu::noinline]] void ThrowRuntimeError() {
  std::string message = "boom";
  throw std::runtime_error(message);
}

[[gnu::noinline]] void CallThrower() {
  ThrowRuntimeError();
  asm volatile("");  // keeps the call from becoming a jump
}

[[gnu::noinline]] void ThrowInt() {
  int value = 42;
  throw value;
}

// The throw happens inside the library's at(), so frames of the library can stand above this one
// in the listing.
[[gnu::noinline]] void IndexOutOfRange() {
  std::vector<int> empty;
  empty.at(1);
}

// Two frames of two lines each are needed: a location line, then a tab, the function and its
// source line. The line numbers are left unchecked, so code can move within the file without
// breaking this.
void ExpectThrowerFirst(const std::string& listing) {
  std::vector<std::string> lines = Lines(listing);
  // Stops this function before the indexing below would run past the end of a short listing.
  ASSERT_GE(lines.size(), 4u) << listing;
  EXPECT_TRUE(lines[0].starts_with(std::string(__FILE__) + ":")) << listing;
  EXPECT_EQ(lines[1], "\tThrowRuntimeError: throw std::runtime_error(message);") << listing;
  EXPECT_TRUE(lines[2].starts_with(std::string(__FILE__) + ":")) << listing;
  EXPECT_EQ(lines[3], "\tCallThrower: ThrowRuntimeError();") << listing;
}

TEST(StackListing, StartsAtTheThrowingFunction) { ExpectThrowerFirst(ListingOf(CallThrower)); }

TEST(StackListing, FrameLinesHaveTheirForm) {
  std::regex first_line(R"([^\t].*:\d+ \(0x[0-9a-f]+\))");
  std::regex source_line(R"(\t[^\t]+: .*)");
  std::vector<std::string> lines = Lines(ListingOf(CallThrower));
  ASSERT_FALSE(lines.empty());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A source line is accepted only straight after a location line, so two source lines in a row
    // fail. Two location lines in a row are fine, as a frame without readable source has no second
    // line.
    bool ok = std::regex_match(lines[i], first_line) ||
              (i > 0 && !lines[i - 1].starts_with("\t") && std::regex_match(lines[i], source_line));
    EXPECT_TRUE(ok) << "line " << i << ": " << lines[i];
  }
}

TEST(StackListing, KeepsTheFirstThrowAcrossOtherThrowsAndRethrows) {
  std::string listing = ListingOf([] {
    try {
      CallThrower();
    } catch (...) {
      try {
        // A second exception comes and goes while the first is still being handled; its throw site
        // must not replace the first one's.
        ThrowInt();
      } catch (int) {
      }
      // The inner handler has ended, so this rethrows the runtime_error. The listing must still
      // begin where that was first thrown, not here.
      throw;
    }
  });
  ExpectThrowerFirst(listing);
}

TEST(StackListing, TravelsWithTheExceptionPointer) {
  std::exception_ptr failure;
  try {
    CallThrower();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    // Would replace the recorded site if it were kept for the thread instead of for the exception.
    ThrowInt();
  } catch (int) {
  }
  ExpectThrowerFirst(StackListingOf(failure));
  // rethrow_exception raises the same exception from another place, and the original site must
  // still be the one listed.
  ExpectThrowerFirst(ListingOf([&] { std::rethrow_exception(failure); }));
}

TEST(StackListing, AnyThrownType) {
  struct {
    std::string name;
    std::function<void()> function;
    std::string want_frame;
  } cases[] = {
      {"int", ThrowInt, "\tThrowInt: throw value;"},
      {"thrown by the standard library", IndexOutOfRange, "\tIndexOutOfRange: empty.at(1);"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines = Lines(ListingOf(c.function));
    // Searches the whole listing instead of its first lines, because in the at() case the throwing
    // frame belongs to the library.
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.want_frame), lines.end())
        << c.name << ": no line " << c.want_frame;
  }
}

// A coroutine runs on a stack of its own, so this checks that the listing also works away from the
// thread's normal stack.
TEST(StackListing, InsideACoroutine) {
  boost::asio::io_context io;
  std::string listing;
  boost::asio::spawn(
      io, [&](boost::asio::yield_context) { listing = ListingOf(CallThrower); },
      [](std::exception_ptr failure) {
        // Lets an exception that escapes the coroutine leave io.run(), so that it fails the test
        // instead of being lost.
        if (failure) std::rethrow_exception(failure);
      });
  io.run();
  ExpectThrowerFirst(listing);
}

TEST(StackListing, NothingRecordedWithoutAThrow) {
  EXPECT_EQ(StackListingOf(std::make_exception_ptr(std::runtime_error("x"))), "");
  EXPECT_EQ(StackListingOf(nullptr), "");
}

TEST(StackListing, WithoutSourcesEveryFrameHasItsFirstLineOnly) {
  std::exception_ptr failure;
  try {
    CallThrower();
  } catch (...) {
    failure = std::current_exception();
  }
  // Takes the steps from throw site to frames to text one at a time, so that the source reader can
  // be replaced by one that fails for every path.
  std::vector<StackFrame> frames = SymbolizeFrames(ThrowSiteOf(failure));
  ASSERT_FALSE(frames.empty());
  std::string listing = FormatStackListing(frames, [](const std::string&) { return std::nullopt; });
  std::regex first_line(R"(.*:\d+ \(0x[0-9a-f]+\))");
  std::vector<std::string> lines = Lines(listing);
  // With no source lines, one line per frame must remain.
  EXPECT_EQ(lines.size(), frames.size()) << listing;
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, first_line)) << line;
}

// Declared here and defined at the end, because the #line directive before its definition changes
// the file name and line numbers of the code that follows it.
void ThrowFromMissingFile();

TEST(StackListing, MissingSourceFileGivesTheFirstLineOnly) {
  std::vector<std::string> lines = Lines(ListingOf(ThrowFromMissingFile));
  ASSERT_GE(lines.size(), 3u);
  // The directive numbers the line after it 1000, which puts the throw statement on 1005. A line
  // added between the directive and that statement, even a comment, changes this number.
  EXPECT_TRUE(lines[0].starts_with("/nonexistent/trellis/missing_source.cpp:1005 (0x")) << lines[0];
  // The first frame takes up one line only, so the frame of ListingOf already starts at the
  // second.
  EXPECT_TRUE(lines[1].starts_with(std::string(__FILE__) + ":")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("\tListingOf")) << lines[2];
}

}  // namespace
}  // namespace web

// Compiled as if from a source file that does not exist, so its frame has no source line to show.
#line 1000 "/nonexistent/trellis/missing_source.cpp"
namespace web {
namespace {

[[gnu::noinline]] void ThrowFromMissingFile() {
  std::string message = "gone";
  throw std::runtime_error(message);
}

}  // namespace
}  // namespace web
