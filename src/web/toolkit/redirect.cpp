#include "web/toolkit/redirect.h"

#include <boost/url/encode.hpp>
#include <boost/url/rfc/pchars.hpp>
#include <string>

#include "web/toolkit/text_response.h"

namespace web {

void Redirect(ResponseTracker& resp, std::string_view location, int status) {
  // Every character of a URI reference stays as it is, escapes included (RFC 3986 section 2).
  static constexpr auto kKept = boost::urls::pchars + '/' + '?' + '#' + '[' + ']' + '%';
  const std::string encoded = boost::urls::encode(location, kKept);
  resp.Headers().Set("Location", encoded);
  WriteText(resp, "Redirecting to " + encoded + "\n", status);
}

}  // namespace web
