#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "web/diagnostics/stack_frame.h"

namespace web {

// SourceReader returns the whole content of a source file, or nothing when it cannot be read.
using SourceReader = std::function<std::optional<std::string>(const std::string& path)>;

// ReadSourceFile is the SourceReader that reads the file from disk.
std::optional<std::string> ReadSourceFile(const std::string& path);

// FormatStackListing writes each frame as "FILE:LINE (0xPC)\n" ("?" for an unknown file), then,
// when its source file can be read, "\tFUNCTION: SOURCE\n": the short function name ("???" when
// unknown) and the frame's source line trimmed of white space ("???" when the file has no such
// line). A file is read again only when a frame's file differs from the file read last; a file
// that cannot be read gives its frame the first line only and leaves the file read last as it
// was.
std::string FormatStackListing(std::span<const StackFrame> frames,
                               const SourceReader& read = ReadSourceFile);

// StackListingOf is the listing of the frames that were active when the failure was thrown,
// innermost first; empty when they were not recorded (see ThrowSiteOf).
std::string StackListingOf(const std::exception_ptr& failure);

// CurrentExceptionStackListing is StackListingOf the exception being handled; for catch blocks.
std::string CurrentExceptionStackListing();

}  // namespace web
