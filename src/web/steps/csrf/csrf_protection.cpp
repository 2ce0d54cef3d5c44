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
#include "web/steps/csrf/csrf_token.h"
#include "web/steps/csrf/origin_check.h"
#include "web/steps/sessions/session.h"

namespace web {
namespace {

bool IsSafeMethod(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "TRACE";
}

bool IsUrlEncodedForm(const HeaderMap& headers) {
  return base::EqualFold(MediaType(headers.Get("Content-Type")),
                         "application/x-www-form-urlencoded");
}

// SentToken is the token the request carries: the header's, else the form field's.
std::optional<std::string> SentToken(Request& request) {
  if (const std::string* header = request.headers.Find(kCsrfHeader)) return *header;
  if (!IsUrlEncodedForm(request.headers)) return std::nullopt;
  return FormValues::Parse(request.Body(kCsrfFormLimit)).Get(kCsrfField);
}

bool HasValidToken(Request& request, RequestContext& context) {
  Session* session = context.Lookup<Session>();
  if (session == nullptr) return false;
  std::optional<std::string> token = SentToken(request);
  return token && IsCsrfToken(*session, *token);
}

}  // namespace

Handler CsrfProtection() {
  return [](ResponseTracker& response, Request& request, RequestContext& context) {
    if (IsSafeMethod(request.method)) return;
    switch (CheckOrigin(request.headers)) {
      case OriginCheck::kSameOrigin:
        return;
      case OriginCheck::kUndecided:
        if (HasValidToken(request, context)) return;
        break;
      case OriginCheck::kCrossSite:
        break;
    }
    response.Headers().Set("Content-Type", "text/plain; charset=utf-8");
    response.WriteStatus(403);
    response.WriteBody("Forbidden: cross-site request refused.\n");
  };
}

}  // namespace web
