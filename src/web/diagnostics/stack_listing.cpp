/*
 * Turns the program counters of a failure or of the running call stack into a text listing.
 * Counters come from the installed throw-site lookup or else from CallStack, SymbolizeFrames
 * resolves them, and each frame then gets its text, with a source line where the file can be read.
 * The lookup pointer is the only state that lasts between calls.
 */
#include "web/diagnostics/stack_listing.h"

#include <fmt/format.h>

#include <iterator>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/file_contents.h"
#include "web/diagnostics/call_stack.h"
#include "web/diagnostics/function_name.h"

namespace web {
namespace {

// The views point into content, which must outlive them unchanged. What follows the last newline
// counts as a line even when empty: "a\nb\n" gives "a", "b" and "".
std::vector<std::string_view> SplitLines(std::string_view content) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(content.substr(start));
      return lines;
    }
    lines.push_back(content.substr(start, end - start));
    start = end + 1;
  }
}

// Line numbers count from 1; the 0 of an unknown position is refused before the subtraction could
// wrap it to a huge index.
std::string_view SourceLine(const std::vector<std::string_view>& lines, int line) {
  if (line < 1 || static_cast<std::size_t>(line) > lines.size()) return "???";
  return base::TrimWhitespace(lines[static_cast<std::size_t>(line) - 1]);
}

// The throw-site capture's lookup, when the program links it; installed before main.
constinit ThrowSiteLookup throw_sites = nullptr;

// Frames gives the frames of both listings of a failure. Always inlined into the public
// functions, and they never into their callers, so that the frame CallStack leaves out is theirs
// and a listing made without the capture starts at the function that asked for it.
[[gnu::always_inline]] inline std::vector<StackFrame> Frames(const std::exception_ptr& failure) {
  // Without this check a program that has no lookup installed would list the current stack for a
  // null failure.
  if (!failure) return {};
  std::vector<std::uintptr_t> pcs = throw_sites != nullptr ? throw_sites(failure) : CallStack(0);
  return SymbolizeFrames(pcs);
}

}  // namespace

std::optional<std::string> ReadSourceFile(const std::string& path) {
  return base::ReadFileContents(path);
}

std::vector<ListedFrame> ListStackFrames(std::span<const StackFrame> frames,
                                         const SourceReader& read) {
  std::vector<ListedFrame> listed;
  listed.reserve(frames.size());
  std::optional<std::string> last_file;
  std::string content;
  std::vector<std::string_view> lines;
  for (const StackFrame& frame : frames) {
    std::string text = fmt::format("{}:{} (0x{:x})\n", frame.file.empty() ? "?" : frame.file,
                                   frame.line, frame.pc);
    if (!frame.file.empty() && frame.file != last_file) {
      if (std::optional<std::string> read_content = read(frame.file)) {
        // Replacing content invalidates the views in lines, so lines is rebuilt at once; last_file
        // changes only here, which keeps the three describing one file.
        content = std::move(*read_content);
        lines = SplitLines(content);
        last_file = frame.file;
      }
    }
    if (!frame.file.empty() && frame.file == last_file) {
      std::string name = ShortFunctionName(frame.function);
      fmt::format_to(std::back_inserter(text), "\t{}: {}\n", name.empty() ? "???" : name,
                     SourceLine(lines, frame.line));
    }
    listed.push_back(ListedFrame{frame, std::move(text)});
  }
  return listed;
}

std::string ListingText(std::span<const ListedFrame> frames) {
  std::string listing;
  for (const ListedFrame& listed : frames) listing += listed.text;
  return listing;
}

std::string FormatStackListing(std::span<const StackFrame> frames, const SourceReader& read) {
  return ListingText(ListStackFrames(frames, read));
}

// The pointer is constant-initialised, so a call from another file's static initialiser is not
// overwritten later. It has no lock: set it before other threads build listings.
void UseThrowSites(ThrowSiteLookup lookup) { throw_sites = lookup; }

[[gnu::noinline]] std::string StackListingOf(const std::exception_ptr& failure) {
  return FormatStackListing(Frames(failure));
}

[[gnu::noinline]] std::vector<StackFrame> StackFramesOf(const std::exception_ptr& failure) {
  return Frames(failure);
}

// Lists the live stack even when a throw-site lookup is installed.
[[gnu::noinline]] std::string CallerStackListing() {
  return FormatStackListing(SymbolizeFrames(CallStack(1)));
}

[[gnu::noinline]] std::string CurrentExceptionStackListing() {
  return FormatStackListing(Frames(std::current_exception()));
}

}  // namespace web
