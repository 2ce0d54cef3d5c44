/*
 * Holds one request's session values in memory, read from its cookie on first use and written back
 * as a Set-Cookie header. The accessors and Save() go through Load(), which decodes at most once;
 * a missing or undecodable cookie leaves an empty object with the store's default options. Edits
 * touch only the in-memory values and the changed flag, so nothing reaches the client until Save()
 * encodes them.
 */
#include "web/session.h"

#include <utility>

#include "web/cookie_parser.h"
#include "web/set_cookie.h"

namespace web {

Session::Session(std::string_view name, const Request& request, logging::ServerLog& log,
                 const SessionStore& store)
    : name_(name), request_(request), log_(log), store_(store) {}

void Session::Load() {
  if (loaded_) return;
  // Set before decoding, so a cookie that fails is logged once and not tried again.
  loaded_ = true;
  values_ = nlohmann::json::object();  // only now: most requests never touch their session
  options_ = store_.DefaultOptions();
  std::optional<std::string_view> cookie = FindCookie(request_.headers, name_);
  if (!cookie) return;
  DecodedValues decoded = store_.Decode(name_, *cookie);
  if (!decoded.Ok()) {
    LogError(decoded.error);
    return;
  }
  values_ = std::move(decoded.values);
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
  // Clearing an already empty session does not mark it as changed.
  if (values_.empty()) return;
  values_ = nlohmann::json::object();
  changed_ = true;
}

void Session::AddFlash(nlohmann::json value, std::string_view key) {
  Load();
  auto found = values_.find(key);
  if (found == values_.end()) {
    values_[std::string(key)] = nlohmann::json::array({std::move(value)});
  } else {
    // A lone value becomes the first element: "a" followed by the flash "b" gives ["a", "b"].
    if (!found->is_array()) *found = nlohmann::json::array({std::move(*found)});
    found->push_back(std::move(value));
  }
  changed_ = true;
}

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
  // Loading must come first: a later first Load() would overwrite these options with the store's
  // defaults.
  Load();
  options_ = options;
}

void Session::Save(HeaderMap& headers) {
  // A session not touched so far is read here, so its cookie's values are encoded again rather
  // than lost.
  Load();
  // RFC 6265 section 4.1.1: a name outside the token set would break the header, so such a
  // session is never sent.
  if (!IsCookieName(name_)) {
    LogError("cookie: invalid cookie name");
    return;
  }
  CodecResult encoded = store_.Encode(name_, values_);
  if (!encoded.Ok()) {
    LogError(encoded.error);
    return;
  }
  headers.Add("Set-Cookie", SetCookieValue(name_, encoded.value, options_, store_.Now()));
}

}  // namespace web
