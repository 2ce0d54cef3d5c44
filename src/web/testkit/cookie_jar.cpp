#include "web/testkit/cookie_jar.h"

#include <algorithm>
#include <charconv>

#include "base/ascii.h"
#include "web/http/http_date.h"

namespace web::testkit {
namespace {

using Clock = CookieJar::Clock;

// DefaultPath is the folder of the request path: everything before its last "/" (RFC 6265
// section 5.1.4), or "/".
std::string DefaultPath(std::string_view request_path) {
  const std::size_t last = request_path.rfind('/');
  if (!request_path.starts_with('/') || last == 0 || last == std::string_view::npos) return "/";
  return std::string(request_path.substr(0, last));
}

// PathMatches is RFC 6265 section 5.1.4: the same path, or a folder of it.
bool PathMatches(std::string_view request_path, std::string_view cookie_path) {
  if (!request_path.starts_with(cookie_path)) return false;
  return request_path.size() == cookie_path.size() || cookie_path.ends_with('/') ||
         request_path[cookie_path.size()] == '/';
}

bool Expired(const Cookie& cookie, Clock::time_point now) {
  return cookie.expires && *cookie.expires <= now;
}

// Browsers keep a cookie for 400 days at most (RFC 6265bis section 5.5); the cap also keeps a far
// date within the clock's range.
constexpr std::chrono::seconds kLongestLife = std::chrono::hours(24 * 400);

// MaxAge reads a Max-Age value, an optional "-" and digits (RFC 6265 section 5.2.2), as the
// expiry it sets.
std::optional<Clock::time_point> MaxAge(std::string_view text, Clock::time_point now) {
  long long seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error == std::errc::result_out_of_range) {
    seconds = text.starts_with('-') ? -1 : kLongestLife.count();
  } else if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  if (seconds <= 0) return Clock::time_point::min();
  return now + std::min(std::chrono::seconds(seconds), kLongestLife);
}

}  // namespace

void CookieJar::Store(std::string_view set_cookie, std::string_view request_path,
                      Clock::time_point now) {
  std::string_view rest = set_cookie;
  const std::string_view pair = rest.substr(0, rest.find(';'));
  const std::size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return;
  Cookie cookie;
  cookie.name = base::TrimOws(pair.substr(0, equals));
  cookie.value = base::TrimOws(pair.substr(equals + 1));
  cookie.path = DefaultPath(request_path);
  if (cookie.name.empty()) return;
  std::optional<Clock::time_point> max_age_expiry;
  for (std::size_t at = rest.find(';'); at != std::string_view::npos;) {
    rest.remove_prefix(at + 1);
    at = rest.find(';');
    const std::string_view attribute = rest.substr(0, at);
    const std::size_t sign = attribute.find('=');
    const std::string_view key = base::TrimOws(attribute.substr(0, sign));
    const std::string_view value =
        sign == std::string_view::npos ? "" : base::TrimOws(attribute.substr(sign + 1));
    if (base::EqualFold(key, "Path") && value.starts_with('/')) {
      cookie.path = std::string(value);
    } else if (base::EqualFold(key, "Max-Age")) {
      if (std::optional<Clock::time_point> expiry = MaxAge(value, now)) max_age_expiry = expiry;
    } else if (base::EqualFold(key, "Expires")) {
      if (std::optional<std::time_t> when = ParseHttpDate(value)) {
        const std::time_t latest = Clock::to_time_t(now + kLongestLife);
        cookie.expires = Clock::from_time_t(std::min(*when, latest));
      }
    } else if (base::EqualFold(key, "HttpOnly")) {
      cookie.http_only = true;
    } else if (base::EqualFold(key, "Secure")) {
      cookie.secure = true;
    }
  }
  if (max_age_expiry) cookie.expires = max_age_expiry;
  if (Expired(cookie, now)) {
    std::erase_if(cookies_, [&](const Cookie& kept) {
      return kept.name == cookie.name && kept.path == cookie.path;
    });
    return;
  }
  Set(std::move(cookie));
}

void CookieJar::Set(Cookie cookie) {
  for (Cookie& kept : cookies_) {
    if (kept.name == cookie.name && kept.path == cookie.path) {
      kept = std::move(cookie);
      return;
    }
  }
  cookies_.push_back(std::move(cookie));
}

std::string CookieJar::Header(std::string_view request_path, Clock::time_point now) const {
  std::vector<const Cookie*> sent;
  for (const Cookie& cookie : cookies_) {
    if (!Expired(cookie, now) && PathMatches(request_path, cookie.path)) sent.push_back(&cookie);
  }
  std::stable_sort(sent.begin(), sent.end(), [](const Cookie* a, const Cookie* b) {
    return a->path.size() > b->path.size();
  });
  std::string header;
  for (const Cookie* cookie : sent) {
    if (!header.empty()) header += "; ";
    header += cookie->name + "=" + cookie->value;
  }
  return header;
}

const Cookie* CookieJar::Find(std::string_view name, Clock::time_point now) const {
  const Cookie* found = nullptr;
  for (const Cookie& cookie : cookies_) {
    if (cookie.name != name || Expired(cookie, now)) continue;
    if (found == nullptr || cookie.path.size() > found->path.size()) found = &cookie;
  }
  return found;
}

}  // namespace web::testkit
