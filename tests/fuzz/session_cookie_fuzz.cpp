// The session cookie decoder on arbitrary cookie values, and on arbitrary payloads that carry a
// valid signature (so that the CBOR reader sees hostile bytes too): every input gives values or
// an error, a failed decode gives an empty map, and a signed payload comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "web/cookie_codec.h"
#include "web/session_store.h"

namespace {

constexpr std::string_view kName = "trellis_session";
constexpr std::int64_t kNow = 1700000000;

std::int64_t FixedClock() { return kNow; }

void CheckDecoded(const web::DecodedValues& decoded) {
  fuzz::Check(decoded.values.is_object(), "session values that are not a map");
  if (!decoded.Ok()) fuzz::Check(decoded.values.empty(), "a failed decode kept values");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const web::CookieCodec codec("fuzz-secret", FixedClock);
  static const web::SessionStore store("fuzz-secret", FixedClock);
  std::string_view input(reinterpret_cast<const char*>(data), size);

  CheckDecoded(store.Decode(kName, input));

  web::CodecResult signed_value = codec.Encode(kName, input);
  if (!signed_value.Ok()) return 0;
  fuzz::Check(signed_value.value.size() <= web::CookieCodec::kMaxLength, "an overlong value");
  web::CodecResult payload = codec.Decode(kName, signed_value.value);
  fuzz::Check(payload.Ok() && payload.value == input, "a signed payload did not come back");
  fuzz::Check(!codec.Decode("other", signed_value.value).Ok(), "a value valid for another name");

  web::DecodedValues decoded = store.Decode(kName, signed_value.value);
  CheckDecoded(decoded);
  if (decoded.Ok()) {
    web::CodecResult again = store.Encode(kName, decoded.values);
    if (again.Ok()) CheckDecoded(store.Decode(kName, again.value));
  }
  return 0;
}
