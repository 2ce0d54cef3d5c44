/*
 * Plays a browser against one server. The posting methods encode a body and attach the CSRF token,
 * Send runs the redirect loop, and SendOnce does a single exchange. SendOnce builds the headers,
 * reuses or opens the connection, and stores the answer's cookies and token for later requests, so
 * the order of calls matters. Redirect hops pass through SendOnce too, so what intermediate
 * answers set is kept as well.
 */
#include "web/testkit/test_client.h"

#include <chrono>
#include <stdexcept>

#include "base/ascii.h"
#include "web/steps/csrf/csrf_token.h"
#include "web/testkit/csrf_token_field.h"
#include "web/testkit/raw_client.h"

namespace web::testkit {
namespace {

bool IsSafeMethod(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "TRACE";
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool HasHeader(const TestClient::Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (base::EqualFold(key, name)) return true;
  }
  return false;
}

std::string_view PathOf(std::string_view target) {
  // When neither mark occurs, npos makes substr return the whole target.
  return target.substr(0, target.find_first_of("?#"));
}

// NextTarget resolves a Location against the target it answers (RFC 9110 section 10.2.2): an
// absolute URL must name this server.
std::string NextTarget(std::string_view location, std::string_view target,
                       std::string_view authority) {
  std::string_view rest = location;
  for (std::string_view scheme : {"http://", "https://", "//"}) {
    if (!rest.starts_with(scheme)) continue;
    rest.remove_prefix(scheme.size());
    const std::size_t slash = rest.find('/');
    if (rest.substr(0, slash) != authority) {
      throw std::runtime_error("redirect to another server: " + std::string(location));
    }
    return slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  }
  // A location starting with "//" names a host, so this test has to come after the loop that
  // handles it.
  if (location.starts_with('/')) return std::string(location);
  const std::string_view path = PathOf(target);
  if (location.starts_with('?')) return std::string(path) + std::string(location);
  // Replaces what follows the path's last slash: location "b" answering /x/a?q=1 gives /x/b.
  return std::string(path.substr(0, path.rfind('/') + 1)) + std::string(location);
}

}  // namespace

// A colon in the host marks an IPv6 address, which needs brackets to keep the port apart: ::1 and
// 8080 give [::1]:8080. The authority is built from the member host_, as the parameter has been
// moved from by then, so host_ must stay declared before authority_.
TestClient::TestClient(int port, std::string host)
    : port_(port),
      host_(std::move(host)),
      authority_((host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_) + ":" +
                 std::to_string(port)) {}

// Defaulted here, where RawClient is a complete type; the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
TestClient::~TestClient() = default;
TestClient::TestClient(TestClient&&) noexcept = default;
TestClient& TestClient::operator=(TestClient&&) noexcept = default;

TestClient& TestClient::FollowRedirects(bool follow, int max_hops) {
  follow_redirects_ = follow;
  max_hops_ = max_hops;
  return *this;
}

TestClient& TestClient::SendOrigin(bool send) {
  send_origin_ = send;
  return *this;
}

Response TestClient::Get(std::string_view target, const Headers& headers) {
  return Send("GET", target, "", "", headers);
}

Response TestClient::PostForm(std::string_view target, const FormFields& fields,
                              const Headers& headers) {
  FormFields sent = fields;
  bool has_token = false;
  // A token field from the caller wins, even with an empty or wrong value, so a test can send a
  // bad token on purpose.
  for (const auto& [name, value] : fields) has_token = has_token || name == kCsrfField;
  if (csrf_token_ && !has_token) sent.emplace_back(kCsrfField, *csrf_token_);
  return Send("POST", target, EncodeForm(sent), "application/x-www-form-urlencoded", headers);
}

Response TestClient::PostMultipart(std::string_view target, const std::vector<MultipartPart>& parts,
                                   const Headers& headers) {
  const MultipartBody encoded = EncodeMultipart(parts);
  return Send("POST", target, encoded.body, encoded.content_type, WithToken(headers));
}

Response TestClient::PostJson(std::string_view target, const nlohmann::json& value,
                              const Headers& headers) {
  return Send("POST", target, value.dump(), "application/json", WithToken(headers));
}

TestClient::Headers TestClient::WithToken(const Headers& headers) const {
  Headers with = headers;
  if (csrf_token_ && !HasHeader(headers, kCsrfHeader)) with.emplace_back(kCsrfHeader, *csrf_token_);
  return with;
}

Response TestClient::Send(std::string_view method, std::string_view target, std::string_view body,
                          std::string_view content_type, const Headers& headers) {
  Response response = SendOnce(method, target, body, content_type, headers);
  for (int hops = 0;
       follow_redirects_ && IsRedirect(response.status) && response.headers.Has("Location");
       ++hops) {
    // With a limit of 10, ten redirects are followed and an eleventh redirect answer throws.
    if (hops == max_hops_) {
      throw std::runtime_error("more than " + std::to_string(max_hops_) + " redirects from " +
                               std::string(target));
    }
    // Resolved against the target of the latest hop, not the one the caller passed, so chains of
    // relative locations work.
    const std::string next =
        NextTarget(response.headers.Get("Location"), response.target, authority_);
    // A PUT answered with 302 is repeated as a PUT, but one answered with 303 becomes a GET. HEAD
    // stays HEAD for each of these statuses.
    const bool same_request = response.status == 307 || response.status == 308 ||
                              (response.status != 303 && method != "POST") || method == "HEAD";
    if (!same_request) {
      // The change lasts for later hops: a 307 after a 303 repeats the GET, not the original POST.
      method = "GET";
      body = content_type = "";
    }
    response = SendOnce(method, next, body, content_type, same_request ? headers : Headers{});
  }
  return response;
}

Response TestClient::SendOnce(std::string_view method, std::string_view target,
                              std::string_view body, std::string_view content_type,
                              const Headers& headers) {
  const std::string_view path = PathOf(target);
  Headers sent = {{"Host", authority_}};
  if (send_origin_ && !IsSafeMethod(method)) sent.emplace_back("Origin", "http://" + authority_);
  if (std::string cookie = cookies_.Header(path); !cookie.empty()) {
    sent.emplace_back("Cookie", std::move(cookie));
  }
  if (!content_type.empty()) sent.emplace_back("Content-Type", content_type);
  // An empty POST still states Content-Length: 0, while a GET without a body carries no length.
  if (!body.empty() || !IsSafeMethod(method)) {
    sent.emplace_back("Content-Length", std::to_string(body.size()));
  }
  // Client fields that the caller also named are removed first, so an override of Host or
  // Content-Length replaces the field instead of duplicating it. Fields the caller repeats are all
  // sent.
  std::erase_if(sent, [&](const auto& field) { return HasHeader(headers, field.first); });
  sent.insert(sent.end(), headers.begin(), headers.end());

  std::string request = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
  for (const auto& [name, value] : sent) request += name + ": " + value + "\r\n";
  request += "\r\n";
  request += body;

  // A kept connection the server has closed meanwhile is replaced before anything is sent on it.
  if (connection_ && connection_->Closed(std::chrono::milliseconds(0))) connection_.reset();
  if (!connection_) connection_ = std::make_unique<RawClient>(port_, host_);
  connection_->Send(request);
  // The reader must know about HEAD, whose answer may state a body length although no body
  // follows.
  Response response = connection_->Read(method == "HEAD");
  response.target = std::string(target);
  if (base::EqualFold(response.headers.Get("Connection"), "close")) connection_.reset();

  for (std::string_view set_cookie : response.headers.Values("Set-Cookie")) {
    cookies_.Store(set_cookie, path);
  }
  // A page without a token leaves the previous one in place for the next post.
  if (std::optional<std::string> token = FindCsrfToken(response.body)) csrf_token_ = token;
  return response;
}

}  // namespace web::testkit
