/*
 * Builds a guard that looks up one session key per request and then either returns without
 * writing, redirects or refuses.
 */
#include "web/steps/sign_in/require_session.h"

#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <utility>

#include "web/http/request.h"
#include "web/pipeline/response_tracker.h"
#include "web/steps/sessions/session.h"
#include "web/toolkit/redirect.h"
#include "web/toolkit/text_response.h"

namespace web {

Handler RequireSession(std::string key, std::string sign_in_path) {
  // The closure owns both strings, since it runs after this call has returned.
  return [key = std::move(key), sign_in_path = std::move(sign_in_path)](
             Session& session, const Request& req, ResponseTracker& resp) {
    const std::optional<nlohmann::json> value = session.Get(key);
    if (value && !value->is_null()) return;
    if (req.method == "GET" || req.method == "HEAD") {
      // The target is the path and query as received; encoded whole, it is one query value.
      const std::string next = boost::urls::encode(req.target, boost::urls::unreserved_chars);
      // A sign_in_path with a query of its own, such as "/signin?lang=en", continues with
      // "&next=", as a second "?" would become part of lang's value.
      const char separator = sign_in_path.find('?') == std::string::npos ? '?' : '&';
      Redirect(resp, sign_in_path + separator + "next=" + next);
      return;
    }
    WriteText(resp, "Forbidden: sign in first.\n", 403);
  };
}

}  // namespace web
