#pragma once

#include "web/diagnostics/stack_frame.h"

namespace web {

// IsLibraryFrame reports whether a frame lies in code a site uses rather than writes, so that a
// failure page can put the site's own frames first. Library frames are those whose file is
// unknown (no debug information: the C and C++ runtimes, most shared libraries), whose file is
// under /usr/ (the system's and the packaged libraries' headers: the standard library, Boost,
// {fmt}, nlohmann-json, GoogleTest), and those of this project's src/ directory as recorded at
// build time: the framework, the start-up and the delivered chain that a site is assembled in.
// Every other frame is the site's: its own folder (examples/guestbook, say), its tests.
bool IsLibraryFrame(const StackFrame& frame);

}  // namespace web
