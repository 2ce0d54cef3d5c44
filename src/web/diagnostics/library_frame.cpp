#include "web/diagnostics/library_frame.h"

#include <string_view>

namespace web {
namespace {

// The project's src/ directory as the compiler recorded it, the same way it records the files
// of the frames: this file's path without its place under src/.
constexpr std::string_view kThisFile = __FILE__;
constexpr std::string_view kPlaceInSources = "web/diagnostics/library_frame.cpp";
static_assert(kThisFile.ends_with(kPlaceInSources));
constexpr std::string_view kSources =
    kThisFile.substr(0, kThisFile.size() - kPlaceInSources.size());

}  // namespace

bool IsLibraryFrame(const StackFrame& frame) {
  const std::string_view file = frame.file;
  return file.empty() || file.starts_with("/usr/") || file.starts_with(kSources);
}

}  // namespace web
