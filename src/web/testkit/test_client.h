#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/testkit/cookie_jar.h"
#include "web/testkit/form_fields.h"
#include "web/testkit/multipart_body.h"
#include "web/testkit/response.h"

namespace web::testkit {

class RawClient;

// TestClient talks HTTP/1.1 to one server as a browser would, for a site's tests: it keeps the
// cookies the server sets, sends the Origin of the server with every unsafe request (as browsers
// do with forms and fetches), remembers the CSRF token of the last page that held one and puts
// it in the forms and bodies it posts, and follows redirects when asked to. It keeps its
// connection open between requests while the server does.
class TestClient {
 public:
  // Headers are request header fields; one named as a header the client adds replaces it.
  using Headers = std::vector<std::pair<std::string, std::string>>;

  explicit TestClient(int port, std::string host = "127.0.0.1");
  ~TestClient();
  TestClient(TestClient&&) noexcept;
  TestClient& operator=(TestClient&&) noexcept;

  // FollowRedirects makes the client follow 301, 302, 303, 307 and 308 answers to the server's
  // own paths, up to max_hops of them (more throw std::runtime_error): 303, and 301 or 302 to a
  // POST, are followed with a GET without the body, 307 and 308 with the same request.
  TestClient& FollowRedirects(bool follow = true, int max_hops = 10);
  // SendOrigin turned off leaves Origin out, as curl and other non-browser clients do, so that the
  // CSRF token is an unsafe request's only proof.
  TestClient& SendOrigin(bool send = true);

  // Get sends a GET for the target ("/path?query").
  Response Get(std::string_view target, const Headers& headers = {});
  // PostForm sends the fields urlencoded, with the csrf_token field of the last page that had
  // one unless the fields hold one already.
  Response PostForm(std::string_view target, const FormFields& fields, const Headers& headers = {});
  // PostMultipart sends the parts as multipart/form-data, with the last page's CSRF token in
  // X-CSRF-Token, since the CSRF step reads no multipart body.
  Response PostMultipart(std::string_view target, const std::vector<MultipartPart>& parts,
                         const Headers& headers = {});
  // PostJson sends the value as an application/json body, with the token in X-CSRF-Token.
  Response PostJson(std::string_view target, const nlohmann::json& value,
                    const Headers& headers = {});
  // Send sends any request with the client's cookies and Origin, but no token of its own.
  Response Send(std::string_view method, std::string_view target, std::string_view body = "",
                std::string_view content_type = "", const Headers& headers = {});

  CookieJar& Cookies() { return cookies_; }
  // CsrfToken is the token of the last page that held a csrf_token field, if any did.
  const std::optional<std::string>& CsrfToken() const { return csrf_token_; }
  int Port() const { return port_; }

 private:
  Response SendOnce(std::string_view method, std::string_view target, std::string_view body,
                    std::string_view content_type, const Headers& headers);
  Headers WithToken(const Headers& headers) const;

  int port_;
  std::string host_;
  std::string authority_;  // host:port, as Host and Origin carry it
  CookieJar cookies_;
  std::optional<std::string> csrf_token_;
  bool follow_redirects_ = false;
  int max_hops_ = 10;
  bool send_origin_ = true;
  std::unique_ptr<RawClient> connection_;
};

}  // namespace web::testkit
