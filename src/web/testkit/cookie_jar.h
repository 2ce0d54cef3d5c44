#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace web::testkit {

// Cookie is one cookie a server set, with the attributes a client keeps (RFC 6265 section 5.3).
struct Cookie {
  std::string name;
  std::string value;
  std::string path = "/";
  std::optional<std::chrono::system_clock::time_point> expires;  // none: a session cookie
  bool http_only = false;
  bool secure = false;
};

// CookieJar keeps the cookies of one server as a browser does (RFC 6265), for a test client:
// Set-Cookie replaces a cookie of the same name and path, Max-Age (which wins) or Expires in the
// past removes it, and Path scopes where it is sent back. Every cookie is host-only, since a test
// client talks to one server; HttpOnly and Secure are kept but do not hold a cookie back, as a
// browser sends Secure cookies to http://localhost too.
class CookieJar {
 public:
  using Clock = std::chrono::system_clock;

  // Store takes one Set-Cookie header value received in answer to a request for the path (its
  // query left off); a header without a name=value pair is ignored.
  void Store(std::string_view set_cookie, std::string_view request_path,
             Clock::time_point now = Clock::now());
  // Set puts a cookie in the jar as if the server had set it.
  void Set(Cookie cookie);
  // Header returns the Cookie header value for a request to the path, longer paths first (RFC
  // 6265 section 5.4), or "" when no cookie applies.
  std::string Header(std::string_view request_path, Clock::time_point now = Clock::now()) const;
  // Find returns the cookie of that name (the one with the longest path), or nullptr.
  const Cookie* Find(std::string_view name, Clock::time_point now = Clock::now()) const;
  void Clear() { cookies_.clear(); }

 private:
  std::vector<Cookie> cookies_;  // in the order they were first set
};

}  // namespace web::testkit
