#include "web/diagnostics/library_frame.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace web {
namespace {

// The project's src/ directory, absolute and with its trailing "/", as the build gives it. Not
// this file's __FILE__: a compiler handed relative paths (ccache does so under CCACHE_BASEDIR)
// records a relative one, while the frames' files still come out absolute.
constexpr std::string_view kSources = TRELLIS_SOURCES;
static_assert(kSources.starts_with('/') && kSources.ends_with('/'));

}  // namespace

bool IsLibraryFrame(const StackFrame& frame) {
  if (frame.file.empty()) return true;
  // Relative paths make the compiler record files through a detour, /p/build/../src/x.h, so dot
  // segments are resolved before the comparison.
  const std::string file = std::filesystem::path(frame.file).lexically_normal().string();
  return file.starts_with("/usr/") || file.starts_with(kSources);
}

}  // namespace web
