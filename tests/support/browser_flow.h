#pragma once

#include <optional>
#include <string>

// The example sites' browser tests: a playwright-core script under a flow folder drives the
// Debian chromium through a scratch site. Screenshots go to screenshots/ under the test's build
// folder.
namespace testing_support {

// BrowserFlowMissing names what the machine lacks to run a flow of the folder (node, chromium,
// the folder's installed driver), or is empty when nothing is missing.
std::optional<std::string> BrowserFlowMissing(const std::string& flow_dir);

// How a flow ended: its exit status (-1 on timeout) and what it said on both outputs.
struct BrowserFlowRun {
  int status = -1;
  std::string said;
};

// RunBrowserFlow runs the folder's script against the site on the port, for two minutes at most.
BrowserFlowRun RunBrowserFlow(const std::string& flow_dir, const std::string& script, int port);

}  // namespace testing_support
