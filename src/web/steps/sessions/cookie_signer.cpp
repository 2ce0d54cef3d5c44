/*
 * Turns a payload into a signed, time-stamped cookie value and back. Encode encodes the payload,
 * has Mac tag it together with the cookie name and the time, then joins the three parts and
 * encodes them once more. Decode walks the same layers backwards and reads the time stamp and
 * payload only after the tag has matched. Both build the tag through Mac, so the layout of the
 * signed message must stay the same for the two directions.
 */
#include "web/steps/sessions/cookie_signer.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <utility>

#include "web/steps/sessions/base64_url.h"

namespace web {
namespace {

// The signer's own error texts, like kTooLong and kNoSecret, carry the prefix "cookie: ", so
// that a log line says where they come from.
constexpr std::string_view kNotValid = "cookie: the value is not valid";
constexpr std::string_view kInvalidTimestamp = "cookie: invalid timestamp";
constexpr std::string_view kExpiredTimestamp = "cookie: expired timestamp";

// Cookies use the URL- and filename-safe alphabet (RFC 4648 section 5).
bool IsUrlAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// DecodeBase64Url accepts only padded input in the URL-safe alphabet. OpenSSL's decoder is
// laxer (it skips surrounding blanks and takes the standard alphabet), so the input is checked
// here first.
base::Result<std::string> DecodeBase64Url(std::string_view text) {
  // At most two trailing "=" count as padding; one anywhere else falls into the alphabet check
  // below and is refused. For "YQ==" padding is 2 and data_end is 2.
  std::size_t padding = 0;
  if (text.size() >= 1 && text.back() == '=') ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  std::size_t data_end = text.size() - padding;
  for (std::size_t i = 0; i < data_end; ++i) {
    if (!IsUrlAlphabet(text[i])) {
      return base::Error{"base64: invalid input at byte " + std::to_string(i)};
    }
  }
  // Unpadded input is refused here, which also makes the buffer size computed below exact.
  if (text.size() % 4 != 0) {
    return base::Error{"base64: invalid input at byte " + std::to_string(text.size())};
  }
  std::string standard(text);
  std::replace(standard.begin(), standard.end(), '-', '+');
  std::replace(standard.begin(), standard.end(), '_', '/');
  // The decoder writes three bytes for each four characters, padded ones included, so the buffer
  // must have the full size first: "YQ==" fills 3 bytes and is then cut to 1.
  std::string bytes(standard.size() / 4 * 3, '\0');
  int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                               reinterpret_cast<const unsigned char*>(standard.data()),
                               static_cast<int>(standard.size()));
  if (length < 0) return base::Error{"base64: invalid input"};
  // EVP_DecodeBlock counts the padded positions as decoded zero bytes.
  bytes.resize(static_cast<std::size_t>(length) - padding);
  return bytes;
}

base::Error Failure(std::string_view error) { return base::Error{std::string(error)}; }

}  // namespace

std::int64_t SystemUnixTime() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

CookieSigner::CookieSigner(std::string key, UnixClock clock)
    : key_(std::move(key)), clock_(std::move(clock)) {}

// Having the name in the message ties a value to its cookie: moved to a cookie of another name, it
// fails the check. Neither the time stamp nor the encoded payload holds a "|", so the last two
// bars separate the fields whatever the name contains. The result is the raw 32-byte digest, not
// hex.
std::string CookieSigner::Mac(std::string_view name, std::string_view timestamp,
                              std::string_view payload) const {
  std::string message;
  message.reserve(name.size() + timestamp.size() + payload.size() + 2);
  message.append(name).append("|").append(timestamp).append("|").append(payload);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
  return std::string(reinterpret_cast<const char*>(digest), length);
}

base::Result<std::string> CookieSigner::Encode(std::string_view name,
                                               std::string_view payload) const {
  if (key_.empty()) return Failure(kNoSecret);
  std::string timestamp = std::to_string(clock_());
  std::string encoded_payload = EncodeBase64Url(payload);
  std::string mac = Mac(name, timestamp, encoded_payload);
  // The raw MAC may itself contain a "|" byte, so it has to come last, where Decode no longer
  // looks for bars.
  std::string joined = timestamp + "|" + encoded_payload + "|" + mac;
  std::string value = EncodeBase64Url(joined);
  // The limit applies to the final text, after two rounds of base64. With a ten-digit time stamp,
  // 4096 characters hold 3072 joined bytes; less 44 for time, bars and MAC, that leaves 3028
  // characters, or 2271 payload bytes.
  if (value.size() > kMaxLength) return Failure(kTooLong);
  return value;
}

base::Result<std::string> CookieSigner::Decode(std::string_view name,
                                               std::string_view value) const {
  if (key_.empty()) return Failure(kNoSecret);
  // Checking the length before decoding bounds the work spent on an oversized value.
  if (value.size() > kMaxLength) return Failure(kTooLong);
  base::Result<std::string> joined = DecodeBase64Url(value);
  if (!joined) return joined;
  std::string_view rest = *joined;
  std::size_t first = rest.find('|');
  if (first == std::string_view::npos) return Failure(kNotValid);
  std::size_t second = rest.find('|', first + 1);
  if (second == std::string_view::npos) return Failure(kNotValid);
  std::string_view timestamp = rest.substr(0, first);
  std::string_view encoded_payload = rest.substr(first + 1, second - first - 1);
  std::string_view mac = rest.substr(second + 1);

  std::string want = Mac(name, timestamp, encoded_payload);
  // The sizes must agree first, because CRYPTO_memcmp reads want.size() bytes from both sides. Its
  // running time does not depend on where the bytes differ, so a wrong MAC reveals nothing about
  // the right one.
  if (mac.size() != want.size() || CRYPTO_memcmp(mac.data(), want.data(), want.size()) != 0) {
    return Failure(kNotValid);
  }
  std::int64_t time = 0;
  // from_chars stops at the first character that is not part of the number, so the end must be
  // compared too: "12x" parses as 12 but leaves end before the "x".
  auto [end, error] = std::from_chars(timestamp.data(), timestamp.data() + timestamp.size(), time);
  if (error != std::errc() || end != timestamp.data() + timestamp.size() || timestamp.empty()) {
    return Failure(kInvalidTimestamp);
  }
  // Only the lower bound is checked: a time stamp from the future is accepted.
  if (time < clock_() - kMaxAge) return Failure(kExpiredTimestamp);
  return DecodeBase64Url(encoded_payload);
}

}  // namespace web
