/*
 * Lets safe methods through untouched, judges other requests by their origin headers, and asks for
 * a token only when those headers settle nothing. The token sent is then compared with the one in
 * the request's session, so the sessions step must have run first. Accepted requests leave the
 * response unwritten; refused ones get a 403 whose text depends on the server mode.
 */
#include "web/steps/csrf/csrf_protection.h"

#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "web/forms/form_values.h"
#include "web/http/media_type.h"
#include "web/http/request.h"
#include "web/pipeline/request_context.h"
#include "web/pipeline/response_tracker.h"
#include "web/pipeline/server_state.h"
#include "web/steps/csrf/csrf_token.h"
#include "web/steps/csrf/origin_check.h"
#include "web/steps/sessions/session.h"

namespace web {
namespace {

// The comparison is exact and case-sensitive: any other method, "get" included, goes through the
// checks.
bool IsSafeMethod(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "TRACE";
}

bool IsUrlEncodedForm(const HeaderMap& headers) {
  return base::EqualFold(MediaType(headers.Get("Content-Type")),
                         "application/x-www-form-urlencoded");
}

// SentToken is the token the request carries: the header's, else the form field's.
std::optional<std::string> SentToken(Request& request) {
  // A header that is present wins even when empty; the form is then not read.
  if (const std::string* header = request.headers.Find(kCsrfHeader)) return *header;
  if (!IsUrlEncodedForm(request.headers)) return std::nullopt;
  return FormValues::Parse(request.Body(kCsrfFormLimit)).Get(kCsrfField);
}

constexpr std::string_view kDevelopmentMode = "development";

// Refusal names the proof a refused request lacked, told in development only.
enum class Refusal { kNone, kNoProof, kForeignOrigin, kWrongToken };

Refusal CheckToken(Request& request, RequestContext& context) {
  std::optional<std::string> token = SentToken(request);
  if (!token) return Refusal::kNoProof;
  // A missing session counts as a wrong token, so the request is refused rather than failing with
  // an exception.
  Session* session = context.Lookup<Session>();
  return session != nullptr && IsCsrfToken(*session, *token) ? Refusal::kNone
                                                             : Refusal::kWrongToken;
}

std::string_view RefusalText(Refusal refusal) {
  if (ServerMode() != kDevelopmentMode) return "Forbidden: cross-site request refused.\n";
  switch (refusal) {
    case Refusal::kForeignOrigin:
      return "Forbidden: cross-site request refused: Origin or Sec-Fetch-Site names another "
             "site.\n";
    case Refusal::kWrongToken:
      return "Forbidden: cross-site request refused: the CSRF token does not match the "
             "session's.\n";
    // Stands for kNoProof; kNone does not get here, as the handler returns first.
    default:
      return "Forbidden: cross-site request refused: no Origin or Sec-Fetch-Site header and no "
             "CSRF token.\n";
  }
}

}  // namespace

Handler CsrfProtection() {
  return [](ResponseTracker& response, Request& request, RequestContext& context) {
    if (IsSafeMethod(request.method)) return;
    // Already right for kCrossSite, which is refused even with a valid token; only the undecided
    // case replaces it.
    Refusal refusal = Refusal::kForeignOrigin;
    switch (CheckOrigin(request.headers)) {
      case OriginCheck::kSameOrigin:
        return;
      case OriginCheck::kUndecided:
        refusal = CheckToken(request, context);
        if (refusal == Refusal::kNone) return;
        break;
      case OriginCheck::kCrossSite:
        break;
    }
    response.Headers().Set("Content-Type", "text/plain; charset=utf-8");
    response.WriteStatus(403);
    response.WriteBody(RefusalText(refusal));
  };
}

}  // namespace web
