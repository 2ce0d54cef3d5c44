#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "web/diagnostics/stack_frame.h"

namespace web {

// SourceReader returns the whole content of a source file, or nothing when it cannot be read.
using SourceReader = std::function<std::optional<std::string>(const std::string& path)>;

// ReadSourceFile is the SourceReader that reads the file from disk.
std::optional<std::string> ReadSourceFile(const std::string& path);

// ListedFrame is one frame of a stack listing with the text the listing gives it.
struct ListedFrame {
  StackFrame frame;
  std::string text;
};

// ListStackFrames gives each frame its text in the listing, as FormatStackListing describes.
std::vector<ListedFrame> ListStackFrames(std::span<const StackFrame> frames,
                                         const SourceReader& read = ReadSourceFile);

// ListingText is the listing of the frames: their texts, one after another.
std::string ListingText(std::span<const ListedFrame> frames);

// FormatStackListing writes each frame as "FILE:LINE (0xPC)\n" ("?" for an unknown file), then,
// when its source file can be read, "\tFUNCTION: SOURCE\n": the short function name ("???" when
// unknown) and the frame's source line trimmed of white space ("???" when the file has no such
// line). A file is read again only when a frame's file differs from the file read last; a file
// that cannot be read gives its frame the first line only and leaves the file read last as it
// was.
std::string FormatStackListing(std::span<const StackFrame> frames,
                               const SourceReader& read = ReadSourceFile);

// ThrowSiteLookup gives the program counters recorded when a failure was thrown, innermost
// first; empty when none were recorded.
using ThrowSiteLookup = std::vector<std::uintptr_t> (*)(const std::exception_ptr& failure);

// UseThrowSites makes StackListingOf list the frames where failures were thrown, as the lookup
// records them. The throw-site capture calls it when a program links it, before main; nothing
// else needs to.
void UseThrowSites(ThrowSiteLookup lookup);

// StackListingOf is the listing of a failure, innermost frame first; empty for no failure. In a
// program that links the throw-site capture it lists the frames that were active when the
// failure was thrown (empty when they were not recorded, see ThrowSiteOf). Without it, it lists
// the frames available where it is called: the function that called it, then that function's
// callers, since a catch has already unwound the frames of the throw.
std::string StackListingOf(const std::exception_ptr& failure);

// StackFramesOf is the frames StackListingOf lists for the failure, for a caller that shows
// them otherwise; the same frames when called from the same function.
std::vector<StackFrame> StackFramesOf(const std::exception_ptr& failure);

// CallerStackListing is the listing of the calls active in its caller's caller, from where that
// one was called outward: the lister of the panic exit (logging::StackLister), which leaves out
// its own frame and the exit's.
std::string CallerStackListing();

// CurrentExceptionStackListing is StackListingOf the exception being handled; for catch blocks.
std::string CurrentExceptionStackListing();

}  // namespace web
