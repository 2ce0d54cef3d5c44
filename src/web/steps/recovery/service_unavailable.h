#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "web/pipeline/response_tracker.h"

namespace web {

// Seconds a client is asked to wait, in "Retry-After", before it tries a 503 answer again.
inline constexpr int kRetryAfterSeconds = 5;

// ServiceUnavailable is what a handler throws when something its page needs, such as the
// database, cannot serve now. PanicRecovery answers it with AnswerUnavailable, with the site's
// SiteFailurePage when the services hold one, and writes the message as one line on the standard
// log, without a stack listing: it is a state of the service, not a fault in the code.
class ServiceUnavailable : public std::runtime_error {
 public:
  explicit ServiceUnavailable(const std::string& message) : std::runtime_error(message) {}
};

// AnswerUnavailable answers 503 with "Retry-After" and the HTML page when there is one, else the
// plain text "503 Service Unavailable".
void AnswerUnavailable(ResponseTracker& response,
                       std::optional<std::string_view> html_page = std::nullopt);

}  // namespace web
