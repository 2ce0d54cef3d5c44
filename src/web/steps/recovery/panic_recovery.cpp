#include "web/steps/recovery/panic_recovery.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <boost/context/fiber.hpp>  // forced_unwind, for either fiber implementation
#include <exception>
#include <string>
#include <string_view>

#include "base/html_escape.h"
#include "web/diagnostics/failure_message.h"
#include "web/diagnostics/stack_listing.h"
#include "web/pipeline/response_tracker.h"
#include "web/pipeline/server_state.h"

namespace web {
namespace {

constexpr std::string_view kDevelopmentMode = "development";
constexpr std::string_view kPlainAnswer = "500 Internal Server Error";

// The failure page: {0} is the escaped message, {1} the escaped listing.
constexpr std::string_view kPage = R"(<html>
<head>
<title>PANIC: {0}</title>
<style type="text/css">
html, body {{
  font-family: "Roboto", sans-serif;
  color: #333333;
  background-color: #ea5343;
  margin: 0px;
}}
h1 {{
  color: #d04526;
  background-color: #ffffff;
  padding: 20px;
  border-bottom: 1px dashed #2b3848;
}}
pre {{
  margin: 20px;
  padding: 20px;
  border: 2px solid #2b3848;
  background-color: #ffffff;
}}
</style>
</head>
<body>
<h1>PANIC</h1>
<pre style="font-weight: bold;">{0}</pre>
<pre>{1}</pre>
</body>
</html>
)";

std::string DevelopmentPage(std::string_view message, std::string_view listing) {
  return fmt::format(fmt::runtime(kPage), base::EscapeHtml(message), base::EscapeHtml(listing));
}

}  // namespace

void PanicRecovery(RequestContext& context, logging::ServerLog& log) {
  std::exception_ptr failure;
  try {
    context.Proceed();
    return;
  } catch (const boost::context::detail::forced_unwind&) {
    throw;  // a coroutine being destroyed unwinds its stack: no failure of the request
  } catch (const abi::__forced_unwind&) {
    throw;  // thread cancellation, likewise
  } catch (...) {
    failure = std::current_exception();
  }
  std::string message = FailureMessage(failure);
  std::string listing = StackListingOf(failure);
  log.Printf("PANIC: {}\n{}", message, listing);

  // The answer is written outside the guard: a failure while writing it is not this step's to
  // catch.
  ResponseTracker& response = context.LookupOrThrow<ResponseTracker>();
  std::string body;
  if (ServerMode() == kDevelopmentMode) {
    response.Headers().Set("Content-Type", "text/html");
    body = DevelopmentPage(message, listing);
  } else {
    body = kPlainAnswer;
  }
  response.WriteStatus(500);
  response.WriteBody(body);
}

}  // namespace web
