/*
 * Holds one request's session values between the cookie they arrive in and the Set-Cookie header
 * that carries them back. The first read or change runs Load, which decodes the cookie once; after
 * that the methods work on the values in memory. Save encodes those values under the cookie's
 * name. If they are too long, it gives up the oldest flash messages until they fit; if encoding
 * still fails, it logs the error and adds no header.
 */
#include "web/steps/sessions/session.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "web/steps/sessions/cookie_parser.h"
#include "web/steps/sessions/oldest_flashes.h"
#include "web/steps/sessions/set_cookie.h"

namespace web {

Session::Session(std::string_view name, const Request& request, logging::ServerLog& log,
                 const SessionCodec& codec)
    : name_(name), request_(request), log_(log), codec_(codec) {}

void Session::Load() {
  if (loaded_) return;
  // Set before decoding, so a cookie that fails to decode is logged once and the session simply
  // stays empty for later calls.
  loaded_ = true;
  values_ = nlohmann::json::object();  // only now: most requests never touch their session
  options_ = defaults_ != nullptr ? *defaults_ : codec_.DefaultOptions();
  std::optional<std::string_view> cookie = FindCookie(request_.headers, name_);
  if (!cookie) return;
  base::Result<nlohmann::json> decoded = codec_.Decode(name_, *cookie);
  if (!decoded) {
    LogError(decoded.Err().message);
    return;
  }
  values_ = std::move(decoded).Value();
}

void Session::LogError(std::string_view error) { log_.Printf("[sessions] ERROR! {}\n", error); }

std::optional<nlohmann::json> Session::Get(std::string_view key) {
  Load();
  auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  return *found;
}

void Session::Set(std::string_view key, nlohmann::json value) {
  Load();
  values_[std::string(key)] = std::move(value);
  changed_ = true;
}

void Session::Delete(std::string_view key) {
  Load();
  values_.erase(std::string(key));
  changed_ = true;
}

void Session::Clear() {
  Load();
  if (values_.empty()) return;
  values_ = nlohmann::json::object();
  changed_ = true;
}

// Unlike Clear, this marks the session changed even when it was already empty.
void Session::Renew() {
  Load();
  values_ = nlohmann::json::object();
  own_flash_keys_.clear();
  changed_ = true;
}

void Session::AddFlash(nlohmann::json value, std::string_view key) {
  Load();
  // Remembers each extra flash key once, because EncodeDroppingFlashes may only shorten lists
  // under kFlashKey and the keys noted here.
  if (key != kFlashKey &&
      std::find(own_flash_keys_.begin(), own_flash_keys_.end(), key) == own_flash_keys_.end()) {
    own_flash_keys_.emplace_back(key);
  }
  auto found = values_.find(key);
  if (found == values_.end()) {
    values_[std::string(key)] = nlohmann::json::array({std::move(value)});
  } else {
    // A plain value already under the key becomes the first message: "a" followed by a flash "b"
    // gives ["a", "b"].
    if (!found->is_array()) *found = nlohmann::json::array({std::move(*found)});
    found->push_back(std::move(value));
  }
  changed_ = true;
}

// Reading takes the messages out of the session, so a second call for the same key returns
// nullopt.
std::optional<nlohmann::json> Session::Flashes(std::string_view key) {
  changed_ = true;
  Load();
  auto found = values_.find(key);
  if (found == values_.end()) return std::nullopt;
  nlohmann::json list = std::move(*found);
  values_.erase(found);
  if (!list.is_array()) return nlohmann::json::array({std::move(list)});
  return list;
}

void Session::SetOptions(const CookieOptions& options) {
  // Load fills options_ with the defaults, so it must run first or a later Load would overwrite
  // the options given here.
  Load();
  options_ = options;
}

void Session::Save(HeaderMap& headers) {
  Load();
  // RFC 6265 section 4.1.1: a name outside the token set would break the header, so such a
  // session is never sent.
  if (!IsCookieName(name_)) {
    LogError("cookie: invalid cookie name");
    return;
  }
  base::Result<std::string> encoded = codec_.Encode(name_, values_);
  if (!encoded && encoded.Err().message == CookieSigner::kTooLong) {
    encoded = EncodeDroppingFlashes(std::move(encoded));
  }
  if (!encoded) {
    LogError(encoded.Err().message);
    return;
  }
  headers.Add("Set-Cookie", SetCookieValue(name_, *encoded, options_, codec_.Now()));
}

base::Result<std::string> Session::EncodeDroppingFlashes(base::Result<std::string> too_long) {
  std::vector<std::string> keys{std::string(kFlashKey)};
  keys.insert(keys.end(), own_flash_keys_.begin(), own_flash_keys_.end());
  auto encode_dropping = [&](std::size_t count, nlohmann::json& values) {
    values = values_;
    DropOldestFlashes(values, keys, count);
    return codec_.Encode(name_, values);
  };
  // Dropping a message never lengthens the encoding, so a binary search finds the fewest drops
  // that fit: dropping low messages does not fit, dropping high does.
  std::size_t low = 0;
  std::size_t high = CountFlashes(values_, keys);
  if (high == 0) return too_long;
  nlohmann::json fitting;
  base::Result<std::string> encoded = encode_dropping(high, fitting);
  if (!encoded) return too_long;
  // Zero drops is known not to fit, since Save tried that first. With 5 messages of which 2 must
  // go, middle 2 fits, middle 1 does not, and the loop ends with high at 2.
  while (high - low > 1) {
    std::size_t middle = low + (high - low) / 2;
    nlohmann::json values;
    base::Result<std::string> attempt = encode_dropping(middle, values);
    if (attempt) {
      high = middle;
      fitting = std::move(values);
      encoded = std::move(attempt);
    } else {
      low = middle;
    }
  }
  // The session keeps the shortened lists, so its values match the cookie that is sent.
  values_ = std::move(fitting);
  LogError(high == 1
               ? fmt::format("{}; dropped the oldest flash message to fit", CookieSigner::kTooLong)
               : fmt::format("{}; dropped the {} oldest flash messages to fit",
                             CookieSigner::kTooLong, high));
  return encoded;
}

}  // namespace web
