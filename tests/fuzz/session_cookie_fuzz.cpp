// The session cookie decoder on arbitrary cookie values, and on arbitrary payloads that carry a
// valid signature (so that the CBOR reader and the checks behind it see hostile bytes too).
// Every input gives a values map or an error; a signed payload comes back unchanged; a codec
// without a secret accepts nothing. Decoded values are then used
// the way handlers use them (read, copied, printed, changed, saved), none of which may throw,
// and what a session saves reads back.
#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/json_depth.h"
#include "log/server_log.h"
#include "web/http/header_map.h"
#include "web/http/request.h"
#include "web/steps/sessions/check_session_values.h"
#include "web/steps/sessions/cookie_signer.h"
#include "web/steps/sessions/session.h"
#include "web/steps/sessions/session_codec.h"

namespace {

constexpr std::string_view kName = "trellis_session";
constexpr std::int64_t kNow = 1700000000;

std::int64_t FixedClock() { return kNow; }

void CheckDecoded(const base::Result<nlohmann::json>& decoded) {
  if (decoded) fuzz::Check(decoded->is_object(), "session values that are not a map");
}

// UseLikeHandlers reads every value of a decoded session the ways handlers do; printing a
// value throws on text that is not UTF-8, and copying and printing recurse once per level.
void UseLikeHandlers(const nlohmann::json& values) {
  fuzz::Check(fuzz::JsonDepth(values) <= web::kMaxSessionDepth, "decoded values nest too deeply");
  for (const auto& [key, value] : values.items()) {
    nlohmann::json copy = value;
    fuzz::Check(copy.dump() == value.dump(), "a copied value prints differently");
    if (value.is_string()) value.get<std::string>();
  }
}

// ServeSession runs one request carrying the cookie through a Session: it reads a value, adds
// a flash, takes the flashes, adds a long one and saves, as a page that shows flashes would.
// What it saves must read back.
void ServeSession(const web::SessionCodec& codec, const std::string& cookie) {
  static logging::ServerLog log(open("/dev/null", O_WRONLY | O_CLOEXEC));
  web::Request request;
  request.headers.Add("Cookie", std::string(kName) + "=" + cookie);
  web::Session session(kName, request, log, codec);
  if (std::optional<nlohmann::json> value = session.Get("user")) value->dump();
  session.AddFlash(cookie);
  if (std::optional<nlohmann::json> flashes = session.Flashes()) flashes->dump();
  session.AddFlash(std::string(3000, 'f'));
  web::HeaderMap headers;
  session.Save(headers);
  std::vector<std::string_view> sent = headers.Values("Set-Cookie");
  fuzz::Check(sent.size() <= 1, "more than one Set-Cookie");
  if (sent.empty()) return;
  std::string_view value = sent[0].substr(kName.size() + 1);
  base::Result<nlohmann::json> saved = codec.Decode(kName, value.substr(0, value.find(';')));
  fuzz::Check(saved.Ok(), "a saved session does not read back");
  fuzz::Check(saved->contains(web::Session::kFlashKey), "the flash list was not saved");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const web::CookieSigner signer("fuzz-secret", FixedClock);
  static const web::SessionCodec codec("fuzz-secret", FixedClock);
  static const web::SessionCodec no_secret("", FixedClock);
  std::string_view input(reinterpret_cast<const char*>(data), size);

  base::Result<nlohmann::json> raw = codec.Decode(kName, input);
  CheckDecoded(raw);
  fuzz::Check(!no_secret.Decode(kName, input).Ok(), "a codec without a secret accepted a value");

  base::Result<std::string> signed_value = signer.Encode(kName, input);
  if (!signed_value.Ok()) return 0;
  fuzz::Check(signed_value->size() <= web::CookieSigner::kMaxLength, "an overlong value");
  base::Result<std::string> payload = signer.Decode(kName, *signed_value);
  fuzz::Check(payload.Ok() && *payload == input, "a signed payload did not come back");
  fuzz::Check(!signer.Decode("other", *signed_value).Ok(), "a value valid for another name");
  fuzz::Check(!no_secret.Decode(kName, *signed_value).Ok(),
              "a codec without a secret accepted a signed value");

  base::Result<nlohmann::json> decoded = codec.Decode(kName, *signed_value);
  CheckDecoded(decoded);
  ServeSession(codec, *signed_value);
  if (!decoded.Ok()) return 0;
  UseLikeHandlers(*decoded);
  // What was accepted encodes again, unless its encoding grew past the limit (the input may
  // have used shorter forms, such as half-precision floats, than the encoder writes).
  base::Result<std::string> again = codec.Encode(kName, *decoded);
  fuzz::Check(again.Ok() || again.Err().message == web::CookieSigner::kTooLong,
              "decoded values that do not encode again");
  if (!again.Ok()) return 0;
  base::Result<nlohmann::json> back = codec.Decode(kName, *again);
  fuzz::Check(back.Ok() && nlohmann::json::to_cbor(*back) == nlohmann::json::to_cbor(*decoded),
              "re-encoded values did not come back");
  return 0;
}
