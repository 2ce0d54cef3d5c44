#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/server_log.h"
#include "web/http/header_map.h"
#include "web/http/request.h"
#include "web/pipeline/service_registry.h"
#include "web/steps/sessions/cookie_options.h"
#include "web/steps/sessions/session_codec.h"

namespace web {

// Session is one request's session, offered to handlers that declare web::Session&. The whole
// session travels in one signed cookie; it is read from the request the first time a handler
// touches it and sent back only when an operation changed it. Values are JSON values under
// string keys.
class Session final : public Role {
 public:
  // The key of the flash list when a handler names none.
  static constexpr std::string_view kFlashKey = "_flash";

  // The name, the request, the log and the codec must outlive the session.
  Session(std::string_view name, const Request& request, logging::ServerLog& log,
          const SessionCodec& codec);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Get returns the value under the key, or nullopt.
  std::optional<nlohmann::json> Get(std::string_view key);
  // Set stores the value under the key.
  void Set(std::string_view key, nlohmann::json value);
  // Delete removes the key; the session counts as changed even when the key was absent.
  void Delete(std::string_view key);
  // Clear removes every key; the session counts as changed only when it held one.
  void Clear();
  // Renew starts the session afresh, for signing in and signing out: every key is removed (the
  // CSRF token and values a visitor's browser carried in from before included) and a new cookie
  // is sent even when the session was empty. Set what the new session holds after it. The
  // session lives only in its cookie, so a copy of the old cookie taken before stays valid until
  // it expires: signing out cannot revoke it.
  void Renew();
  // AddFlash appends the value to the flash list under the key, starting the list when there is
  // none. A value under the key that is not a list becomes the list's first element.
  void AddFlash(nlohmann::json value, std::string_view key = kFlashKey);
  // Flashes removes and returns the flash list under the key (a non-list value is returned as a
  // list of one), or nullopt when there is none. The session always counts as changed.
  std::optional<nlohmann::json> Flashes(std::string_view key = kFlashKey);
  // SetOptions replaces the cookie options this session is saved with; alone it does not
  // change the session.
  void SetOptions(const CookieOptions& options);
  // UseDefaults makes the options (which must outlive the session) the ones it starts with, in
  // place of the codec's; unlike SetOptions it reads no cookie.
  void UseDefaults(const CookieOptions& options) { defaults_ = &options; }

  // Changed reports whether an operation changed the session.
  bool Changed() const { return changed_; }
  // Save adds the session's Set-Cookie header to the headers; when the session cannot be
  // encoded (or the name is no valid cookie name) it writes an error line instead. A session
  // too long for a cookie because of its flash lists (the one under kFlashKey and those this
  // request added to) loses the fewest of their oldest messages that let it fit, with one
  // error line saying how many.
  void Save(HeaderMap& headers);

 private:
  // Load decodes the request's cookie on the first call; a bad cookie gives an empty session and
  // one error line.
  void Load();
  // EncodeDroppingFlashes encodes the values after dropping the fewest oldest flash messages
  // that make them fit; when even dropping all does not, it returns the error of the first try.
  base::Result<std::string> EncodeDroppingFlashes(base::Result<std::string> too_long);
  void LogError(std::string_view error);

  std::string_view name_;
  const Request& request_;
  logging::ServerLog& log_;
  const SessionCodec& codec_;
  bool loaded_ = false;
  bool changed_ = false;
  nlohmann::json values_;  // an object once loaded
  CookieOptions options_;
  const CookieOptions* defaults_ = nullptr;  // the site's, when it provided any
  std::vector<std::string> own_flash_keys_;  // the keys other than kFlashKey given to AddFlash
};

}  // namespace web
