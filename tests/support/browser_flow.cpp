/*
 * Runs a Node script against a local server with Chromium's path, the base URL and a screenshot
 * folder as its arguments, once a separate check finds the tools present.
 */
#include "support/browser_flow.h"

#include <chrono>
#include <filesystem>

#include "support/child_process.h"
#include "support/run_dir.h"

namespace testing_support {

std::optional<std::string> BrowserFlowMissing(const std::string& flow_dir) {
  if (FindOnPath("node").empty() || FindOnPath("chromium").empty() ||
      !std::filesystem::exists(flow_dir + "/node_modules/playwright-core")) {
    return "needs node, chromium and " + flow_dir +
           "/node_modules/playwright-core: run scripts/setup";
  }
  return std::nullopt;
}

// Doesn't repeat the check above, so callers make it first.
BrowserFlowRun RunBrowserFlow(const std::string& flow_dir, const std::string& script, int port) {
  std::filesystem::create_directories("screenshots");
  const std::string screenshots = std::filesystem::absolute("screenshots").string();
  // For login.js this is login.err; scripts with the same stem share one file.
  const std::string err =
      screenshots + "/" + std::filesystem::path(script).stem().string() + ".err";
  const ProgramRun run =
      RunProgram({FindOnPath("node"), flow_dir + "/" + script, FindOnPath("chromium"),
                  "http://localhost:" + std::to_string(port), screenshots},
                 std::chrono::seconds(120), err);
  // The error text follows all standard output, whatever order they were written in.
  return {run.status, run.out + ReadFile(err)};
}

}  // namespace testing_support
