#include "web/steps/recovery/panic_recovery.h"

#include <cxxabi.h>

#include <boost/context/fiber.hpp>  // forced_unwind, for either fiber implementation
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "log/standard_log.h"
#include "web/diagnostics/failure_message.h"
#include "web/diagnostics/stack_listing.h"
#include "web/http/media_type.h"
#include "web/http/request.h"
#include "web/pipeline/response_tracker.h"
#include "web/pipeline/server_state.h"
#include "web/steps/recovery/development_page.h"
#include "web/steps/recovery/request_refused.h"
#include "web/steps/recovery/service_unavailable.h"
#include "web/steps/recovery/site_failure_page.h"

namespace web {
namespace {

constexpr std::string_view kDevelopmentMode = "development";
constexpr std::string_view kPlainAnswer = "500 Internal Server Error";

// SitePage renders the site's failure page, or returns nothing when the site has none or it
// cannot be rendered; a page that fails is logged, so that the answer is still the plain one.
std::optional<std::string> SitePage(const RequestContext& context, logging::ServerLog& log) {
  const SiteFailurePage* page = context.Lookup<SiteFailurePage>();
  if (page == nullptr) return std::nullopt;
  try {
    return page->Render();
  } catch (...) {
    log.Printf("Failure page not rendered: {}", FailureMessage(std::current_exception()));
    return std::nullopt;
  }
}

// AnswerRefused answers a refused request with the status and the reason: as {"error": reason}
// to a client that sent or accepts JSON, else as a line of plain text.
void AnswerRefused(ResponseTracker& response, const Request& request, int status,
                   const std::string& reason) {
  const bool json = request.headers.Get("Accept").find("application/json") != std::string::npos ||
                    request.headers.Get("Content-Type").starts_with("application/json");
  response.Headers().Set("Content-Type",
                         json ? "application/json; charset=utf-8" : "text/plain; charset=utf-8");
  response.WriteStatus(status);
  response.WriteBody(json ? nlohmann::json{{"error", reason}}.dump(
                                -1, ' ', false, nlohmann::json::error_handler_t::replace)
                          : reason + "\n");
}

}  // namespace

void PanicRecovery(RequestContext& context, logging::ServerLog& log) {
  std::exception_ptr failure;
  std::optional<std::string> unavailable;
  std::optional<std::pair<int, std::string>> refused;
  try {
    context.Proceed();
    return;
  } catch (const boost::context::detail::forced_unwind&) {
    throw;  // a coroutine being destroyed unwinds its stack: no failure of the request
  } catch (const abi::__forced_unwind&) {
    throw;  // thread cancellation, likewise
  } catch (const ServiceUnavailable& state) {
    unavailable = state.what();
  } catch (const RequestRefused& refusal) {
    refused.emplace(refusal.Status(), refusal.what());
  } catch (...) {
    failure = std::current_exception();
  }
  // Logging and answering come after the handler, so that a log write that lets the thread's
  // other connections run never does so with an exception in flight.
  if (refused) {
    AnswerRefused(context.LookupOrThrow<ResponseTracker>(), context.LookupOrThrow<Request>(),
                  refused->first, refused->second);
    return;
  }
  if (unavailable) {
    logging::StdLog().Print(*unavailable);
    ResponseTracker& response = context.LookupOrThrow<ResponseTracker>();
    const std::optional<std::string> page = SitePage(context, log);
    AnswerUnavailable(response, page ? std::optional<std::string_view>(*page) : std::nullopt);
    return;
  }
  std::string message = FailureMessage(failure);
  std::vector<ListedFrame> frames = ListStackFrames(StackFramesOf(failure));
  std::string listing = ListingText(frames);
  log.Printf("PANIC: {}\n{}", message, listing);

  // The answer is written outside the guard: a failure while writing it is not this step's to
  // catch.
  ResponseTracker& response = context.LookupOrThrow<ResponseTracker>();
  std::string body;
  if (ServerMode() == kDevelopmentMode) {
    response.Headers().Set("Content-Type", "text/html");
    body = DevelopmentPage(message, frames);
  } else if (std::optional<std::string> page = SitePage(context, log)) {
    response.Headers().Set("Content-Type", kHtmlContentType);
    body = std::move(*page);
  } else {
    body = kPlainAnswer;
  }
  response.WriteStatus(500);
  response.WriteBody(body);
}

}  // namespace web
