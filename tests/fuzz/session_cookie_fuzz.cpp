// The session cookie decoder on arbitrary cookie values, and on arbitrary payloads that carry a
// valid signature (so that the CBOR reader and the checks behind it see hostile bytes too).
// Every input gives values or an error; a failed decode gives an empty map; a signed payload
// comes back unchanged; a store without a secret accepts nothing. Decoded values are then used
// the way handlers use them (read, copied, printed, changed, saved), none of which may throw,
// and what a session saves reads back.
#include <fcntl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "log/server_log.h"
#include "web/http/header_map.h"
#include "web/http/request.h"
#include "web/steps/sessions/check_session_values.h"
#include "web/steps/sessions/cookie_codec.h"
#include "web/steps/sessions/session.h"
#include "web/steps/sessions/session_store.h"

namespace {

constexpr std::string_view kName = "trellis_session";
constexpr std::int64_t kNow = 1700000000;

std::int64_t FixedClock() { return kNow; }

// Depth is how deeply the value nests, a scalar being 0 deep.
std::size_t Depth(const nlohmann::json& value) {
  std::size_t deepest = 0;
  if (value.is_structured()) {
    for (const nlohmann::json& element : value) deepest = std::max(deepest, Depth(element));
    ++deepest;
  }
  return deepest;
}

void CheckDecoded(const web::DecodedValues& decoded) {
  fuzz::Check(decoded.values.is_object(), "session values that are not a map");
  if (!decoded.Ok()) fuzz::Check(decoded.values.empty(), "a failed decode kept values");
}

// UseLikeHandlers reads every value of a decoded session the ways handlers do; printing a
// value throws on text that is not UTF-8, and copying and printing recurse once per level.
void UseLikeHandlers(const nlohmann::json& values) {
  fuzz::Check(Depth(values) <= web::kMaxSessionDepth, "decoded values nest too deeply");
  for (const auto& [key, value] : values.items()) {
    nlohmann::json copy = value;
    fuzz::Check(copy.dump() == value.dump(), "a copied value prints differently");
    if (value.is_string()) value.get<std::string>();
  }
}

// ServeSession runs one request carrying the cookie through a Session: it reads a value, adds
// a flash, takes the flashes, adds a long one and saves, as a page that shows flashes would.
// What it saves must read back.
void ServeSession(const web::SessionStore& store, const std::string& cookie) {
  static logging::ServerLog log(open("/dev/null", O_WRONLY | O_CLOEXEC));
  web::Request request;
  request.headers.Add("Cookie", std::string(kName) + "=" + cookie);
  web::Session session(kName, request, log, store);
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
  web::DecodedValues saved = store.Decode(kName, value.substr(0, value.find(';')));
  fuzz::Check(saved.Ok(), "a saved session does not read back");
  fuzz::Check(saved.values.contains(web::Session::kFlashKey), "the flash list was not saved");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const web::CookieCodec codec("fuzz-secret", FixedClock);
  static const web::SessionStore store("fuzz-secret", FixedClock);
  static const web::SessionStore no_secret("", FixedClock);
  std::string_view input(reinterpret_cast<const char*>(data), size);

  web::DecodedValues raw = store.Decode(kName, input);
  CheckDecoded(raw);
  fuzz::Check(!no_secret.Decode(kName, input).Ok(), "a store without a secret accepted a value");

  web::CodecResult signed_value = codec.Encode(kName, input);
  if (!signed_value.Ok()) return 0;
  fuzz::Check(signed_value.value.size() <= web::CookieCodec::kMaxLength, "an overlong value");
  web::CodecResult payload = codec.Decode(kName, signed_value.value);
  fuzz::Check(payload.Ok() && payload.value == input, "a signed payload did not come back");
  fuzz::Check(!codec.Decode("other", signed_value.value).Ok(), "a value valid for another name");
  fuzz::Check(!no_secret.Decode(kName, signed_value.value).Ok(),
              "a store without a secret accepted a signed value");

  web::DecodedValues decoded = store.Decode(kName, signed_value.value);
  CheckDecoded(decoded);
  ServeSession(store, signed_value.value);
  if (!decoded.Ok()) return 0;
  UseLikeHandlers(decoded.values);
  // What was accepted encodes again, unless its encoding grew past the limit (the input may
  // have used shorter forms, such as half-precision floats, than the encoder writes).
  web::CodecResult again = store.Encode(kName, decoded.values);
  fuzz::Check(again.Ok() || again.error == web::CookieCodec::kTooLong,
              "decoded values that do not encode again");
  if (!again.Ok()) return 0;
  web::DecodedValues back = store.Decode(kName, again.value);
  fuzz::Check(
      back.Ok() && nlohmann::json::to_cbor(back.values) == nlohmann::json::to_cbor(decoded.values),
      "re-encoded values did not come back");
  return 0;
}
