/*
 * Packs session values as CBOR and has the codec sign the bytes under the cookie name. Decoding
 * reverses those steps and stops at the first failure, returning its error text with an empty map.
 */
#include "web/session_store.h"

#include <utility>
#include <vector>

namespace web {

// clock_ is initialised before codec_, which must take the member because the parameter has been
// moved from.
SessionStore::SessionStore(std::string secret, UnixClock clock)
    : clock_(std::move(clock)),
      codec_(std::move(secret), clock_),
      defaults_{.path = "/",
                .domain = "",
                .max_age = CookieCodec::kMaxAge,
                .secure = false,
                .http_only = false} {}

CodecResult SessionStore::Encode(std::string_view name, const nlohmann::json& values) const {
  std::vector<std::uint8_t> payload = nlohmann::json::to_cbor(values);
  return codec_.Encode(
      name, std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
}

DecodedValues SessionStore::Decode(std::string_view name, std::string_view value) const {
  DecodedValues result;
  CodecResult payload = codec_.Decode(name, value);
  if (!payload.Ok()) {
    result.error = std::move(payload.error);
    return result;
  }
  nlohmann::json values;
  try {
    values = nlohmann::json::from_cbor(payload.value);
  } catch (const nlohmann::json::exception& error) {
    result.error = error.what();
    return result;
  }
  // Well-formed CBOR can also be a number or a list, while Session looks values up by key.
  if (!values.is_object()) {
    result.error = "cbor: the session values are not a map";
    return result;
  }
  result.values = std::move(values);
  return result;
}

}  // namespace web
