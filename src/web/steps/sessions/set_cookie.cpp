/*
 * Builds the text of a Set-Cookie header from a name, a value and cookie options, and offers the
 * name and domain checks that go with it. SetCookieValue appends the attributes one by one and
 * leaves out or cleans what may not stand in the header, instead of failing. It does not check the
 * name or the value itself; Session::Save calls IsCookieName beforehand.
 */
#include "web/steps/sessions/set_cookie.h"

#include <time.h>

#include <algorithm>

#include "log/standard_log.h"

namespace web {
namespace {

// The latest time whose year still has four digits, as the RFC 1123 date form requires.
constexpr std::int64_t kLatestCookieDate = 253402300799;  // 9999-12-31 23:59:59 UTC

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A label has 1 to 63 characters and may hold hyphens only inside: "a-b" passes, "-a" and "a-" do
// not.
bool IsLabel(std::string_view label) {
  if (label.empty() || label.size() > 63) return false;
  if (!IsLetterOrDigit(label.front()) || !IsLetterOrDigit(label.back())) return false;
  return std::all_of(label.begin(), label.end(),
                     [](char c) { return IsLetterOrDigit(c) || c == '-'; });
}

// PathAttributeValue keeps the bytes of a cookie path that may stand in a Path attribute: RFC 6265
// section 4.1.1 makes path-value any CHAR except controls and ";".
std::string PathAttributeValue(std::string_view path) {
  std::string clean;
  clean.reserve(path.size());
  // Unsuitable bytes are dropped one by one, so "/a;b" becomes "/ab" and cannot start a new
  // attribute.
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f && c != ';') clean.push_back(c);
  }
  return clean;
}

}  // namespace

bool IsCookieName(std::string_view name) {
  // RFC 2616 section 2.2: token = 1*<any CHAR except CTLs or separators>.
  constexpr std::string_view kSeparators = "()<>@,;:\\\"/[]?={} \t";
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [&](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7f && kSeparators.find(c) == std::string_view::npos;
  });
}

bool IsCookieDomain(std::string_view domain) {
  // RFC 6265 section 5.2.3: a leading dot is ignored.
  if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
  if (domain.empty() || domain.size() > 253) return false;
  // Checks one label per round. An empty label fails, so "a..b" and "a." are refused; without a
  // further dot, substr takes the whole rest as the last label.
  while (true) {
    std::size_t dot = domain.find('.');
    if (!IsLabel(domain.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    domain.remove_prefix(dot + 1);
  }
}

std::string CookieDate(std::int64_t unix_seconds) {
  // Capped so that the year stays at four digits.
  time_t seconds = static_cast<time_t>(std::min(unix_seconds, kLatestCookieDate));
  tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  // RFC 6265 section 4.1.1: sane-cookie-date is an RFC 1123 date, whose zone is written GMT.
  std::size_t length = strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return std::string(text, length);
}

std::string SetCookieValue(std::string_view name, std::string_view value,
                           const CookieOptions& options, std::int64_t now) {
  std::string header;
  header.append(name).append("=").append(value);
  if (std::string path = PathAttributeValue(options.path); !path.empty()) {
    header.append("; Path=").append(path);
  }
  if (!options.domain.empty()) {
    if (IsCookieDomain(options.domain)) {
      std::string_view domain = options.domain;
      // The dot that IsCookieDomain tolerates is not sent: ".example.com" goes out as
      // "example.com".
      if (domain.front() == '.') domain.remove_prefix(1);
      header.append("; Domain=").append(domain);
    } else {
      logging::StdLog().Printf(
          "sessions: invalid cookie domain {:?}; the Domain attribute is left out", options.domain);
    }
  }
  // A max_age of 0 adds neither Expires nor Max-Age, so the browser keeps the cookie only for its
  // own session.
  if (options.max_age > 0) {
    // The comparison subtracts now from the limit instead of adding max_age to now, since that sum
    // could overflow for a huge max_age. Such a value gets the latest date as Expires, while
    // Max-Age still carries the full number.
    std::int64_t expires =
        options.max_age > kLatestCookieDate - now ? kLatestCookieDate : now + options.max_age;
    header.append("; Expires=").append(CookieDate(expires));
    header.append("; Max-Age=").append(std::to_string(options.max_age));
  } else if (options.max_age < 0) {
    // A negative max_age deletes the cookie: Expires lies one second after the epoch, and
    // Max-Age=0 says the same to clients that prefer it.
    header.append("; Expires=").append(CookieDate(1)).append("; Max-Age=0");
  }
  if (options.http_only) header.append("; HttpOnly");
  // Browsers refuse SameSite=None without Secure, so that choice brings Secure along even when
  // options.secure is false.
  if (options.secure || options.same_site == SameSite::kNone) header.append("; Secure");
  switch (options.same_site) {
    case SameSite::kUnset:
      break;
    case SameSite::kLax:
      header.append("; SameSite=Lax");
      break;
    case SameSite::kStrict:
      header.append("; SameSite=Strict");
      break;
    case SameSite::kNone:
      header.append("; SameSite=None");
      break;
  }
  return header;
}

}  // namespace web
