/*
 * Parses with the parser's exceptions off, so the error thrown instead can name the request target
 * and quote the body's first 200 bytes.
 */
#include "web/testkit/response.h"

#include <stdexcept>

namespace web::testkit {

nlohmann::json Response::Json() const {
  nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded()) {
    throw std::runtime_error("the answer to " + target + " is no JSON: " + body.substr(0, 200));
  }
  return parsed;
}

}  // namespace web::testkit
