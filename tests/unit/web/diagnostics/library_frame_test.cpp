/*
 * Checks that a stack frame is sorted by the path of its source file: one under /usr/ or the
 * project's src/ belongs to the library, as does a frame with no file. Files elsewhere, the
 * project's own examples and tests included, do not.
 */
#include "web/diagnostics/library_frame.h"

#include <gtest/gtest.h>

#include <string>

namespace web {
namespace {

// The project's src/ directory, as this build records it.
const std::string kSources = std::string(TRELLIS_SOURCE_DIR) + "/src/";

TEST(IsLibraryFrame, SortsFramesByTheirFile) {
  // A directory has to match as a whole name, so "/src2/" and "/usrlocal/" are no matches for
  // "/src/" and "/usr/". Dots are resolved before the comparison:
  // "/build/../src/web/pipeline/handler.h" becomes "/src/web/pipeline/handler.h" and counts, while
  // "/src/../examples/guestbook/pages.cpp" leaves src/ and does not.
  struct {
    std::string file;
    bool want;
  } cases[] = {
      {"", true},
      {"/usr/include/c++/12/bits/invoke.h", true},
      {"/usr/include/c++/12/tuple", true},
      {"/usr/include/boost/asio/impl/spawn.hpp", true},
      {"/usr/src/googletest/googletest/src/gtest.cc", true},
      {kSources + "web/pipeline/handler.h", true},
      {kSources + "web/steps/recovery/panic_recovery.cpp", true},
      {kSources + "orm/database_engine.h", true},
      {kSources + "base/result.h", true},
      {kSources + "log/server_log.cpp", true},
      {kSources + "conf/loader.cpp", true},
      {kSources + "server/site.cpp", true},
      {kSources + "apps/test/views.cpp", true},
      {kSources + "middleware/db.cpp", true},
      {kSources + "main.cpp", true},
      {std::string(TRELLIS_SOURCE_DIR) + "/src2/page.cpp", false},
      {std::string(TRELLIS_SOURCE_DIR) + "/examples/guestbook/pages.cpp", false},
      {std::string(TRELLIS_SOURCE_DIR) + "/web/page.cpp", false},
      {std::string(TRELLIS_SOURCE_DIR) + "/tests/e2e/test_server/panic_routes.cpp", false},
      {"/home/ann/mysite/pages.cpp", false},
      {"/usrlocal/pages.cpp", false},
      // Files recorded through a detour, as a compiler given relative paths records them, count
      // by where the detour leads.
      {std::string(TRELLIS_SOURCE_DIR) + "/build/../src/web/pipeline/handler.h", true},
      {std::string(TRELLIS_SOURCE_DIR) + "/build/./../src/server/site.cpp", true},
      {std::string(TRELLIS_SOURCE_DIR) + "/src/../examples/guestbook/pages.cpp", false},
      {kSources + "../tests/e2e/test_server/panic_routes.cpp", false},
      {"/usr/../home/ann/mysite/pages.cpp", false},
  };
  for (const auto& c : cases) {
    // Line, address and function are the same in every row, so the file is what makes the answers
    // differ.
    StackFrame frame{c.file, 12, 0x1234, "f()"};
    EXPECT_EQ(IsLibraryFrame(frame), c.want)
        << "IsLibraryFrame(" << c.file << ") = " << !c.want << "; want " << c.want;
  }
}

}  // namespace
}  // namespace web
