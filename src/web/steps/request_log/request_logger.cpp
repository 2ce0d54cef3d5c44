/*
 * Brackets the rest of the chain with two log lines and times it on a steady clock, which changes
 * to the wall clock do not disturb.
 */
#include "web/steps/request_log/request_logger.h"

#include <charconv>
#include <chrono>

#include "base/duration.h"
#include "log/escaped_text.h"
#include "web/http/status_text.h"

namespace web {

std::string_view ClientAddress(const Request& request) {
  if (std::string_view real_ip = request.headers.Get("X-Real-IP"); !real_ip.empty()) {
    return real_ip;
  }
  if (std::string_view forwarded = request.headers.Get("X-Forwarded-For"); !forwarded.empty()) {
    return forwarded;
  }
  return request.remote_addr;
}

void RequestLogger(ResponseTracker& response, Request& request, RequestContext& context,
                   logging::ServerLog& log) {
  auto start = std::chrono::steady_clock::now();
  using logging::EscapedText;
  log.Println("Started", EscapedText(request.method), EscapedText(request.path), "for",
              EscapedText(ClientAddress(request)));
  context.Proceed();
  // Read only once Proceed has returned, because the steps it runs may set the status. An
  // exception from Proceed skips the Completed line.
  int status = response.RecordedStatus();
  std::string elapsed = base::FormatDuration(std::chrono::steady_clock::now() - start);
  // Twelve characters hold any 32-bit int: the longest, -2147483648, takes 11.
  char code[12];
  std::string_view code_text(
      code, static_cast<std::size_t>(std::to_chars(code, code + sizeof code, status).ptr - code));
  log.Println("Completed", code_text, StatusText(status), "in", elapsed);
}

}  // namespace web
