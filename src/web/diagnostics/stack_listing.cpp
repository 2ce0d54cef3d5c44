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

std::string_view SourceLine(const std::vector<std::string_view>& lines, int line) {
  if (line < 1 || static_cast<std::size_t>(line) > lines.size()) return "???";
  return base::TrimWhitespace(lines[static_cast<std::size_t>(line) - 1]);
}

// The throw-site capture's lookup, when the program links it; installed before main.
constinit ThrowSiteLookup throw_sites = nullptr;

// Listing is the listing of both public functions. Always inlined into them, and they never
// into their callers, so that the frame CallStack leaves out is theirs and a listing made
// without the capture starts at the function that asked for it.
[[gnu::always_inline]] inline std::string Listing(const std::exception_ptr& failure) {
  if (!failure) return {};
  std::vector<std::uintptr_t> pcs = throw_sites != nullptr ? throw_sites(failure) : CallStack(0);
  return FormatStackListing(SymbolizeFrames(pcs));
}

}  // namespace

std::optional<std::string> ReadSourceFile(const std::string& path) {
  return base::ReadFileContents(path);
}

std::string FormatStackListing(std::span<const StackFrame> frames, const SourceReader& read) {
  fmt::memory_buffer listing;
  auto out = std::back_inserter(listing);
  std::optional<std::string> last_file;
  std::string content;
  std::vector<std::string_view> lines;
  for (const StackFrame& frame : frames) {
    fmt::format_to(out, "{}:{} (0x{:x})\n", frame.file.empty() ? "?" : frame.file, frame.line,
                   frame.pc);
    if (frame.file.empty()) continue;
    if (frame.file != last_file) {
      std::optional<std::string> read_content = read(frame.file);
      if (!read_content) continue;
      content = std::move(*read_content);
      lines = SplitLines(content);
      last_file = frame.file;
    }
    std::string name = ShortFunctionName(frame.function);
    fmt::format_to(out, "\t{}: {}\n", name.empty() ? "???" : name, SourceLine(lines, frame.line));
  }
  return fmt::to_string(listing);
}

void UseThrowSites(ThrowSiteLookup lookup) { throw_sites = lookup; }

[[gnu::noinline]] std::string StackListingOf(const std::exception_ptr& failure) {
  return Listing(failure);
}

[[gnu::noinline]] std::string CurrentExceptionStackListing() {
  return Listing(std::current_exception());
}

}  // namespace web
