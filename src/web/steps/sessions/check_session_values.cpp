/*
 * Streams the CBOR through a SAX consumer that keeps just a nesting depth and an error text, so no
 * JSON tree is built. A callback that returns false ends the parse, and the reason it stored
 * becomes the result's error.
 */
#include "web/steps/sessions/check_session_values.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace web {
namespace {

using nlohmann::json;

// ValuesCheck is a SAX consumer that stops at the first event that breaks a rule and keeps
// the reason.
class ValuesCheck {
 public:
  bool null() { return Scalar(); }
  bool boolean(bool) { return Scalar(); }
  bool number_integer(json::number_integer_t) { return Scalar(); }
  bool number_unsigned(json::number_unsigned_t) { return Scalar(); }
  bool number_float(json::number_float_t, const json::string_t&) { return Scalar(); }
  bool binary(json::binary_t&) { return Scalar(); }
  bool string(json::string_t& text) {
    if (!base::IsUtf8(text)) return Fail("cbor: a text value is not valid UTF-8");
    return Scalar();
  }
  bool key(json::string_t& text) {
    if (!base::IsUtf8(text)) return Fail("cbor: a map key is not valid UTF-8");
    return true;
  }
  bool start_object(std::size_t) { return Open(); }
  bool start_array(std::size_t) {
    // At depth 0 the list would be the whole document, and only a map may be that.
    if (depth_ == 0) return Fail(kNotAMap);
    return Open();
  }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t, const std::string&, const json::exception& error) {
    return Fail(error.what());
  }

  const std::string& Error() const { return error_; }

 private:
  static constexpr std::string_view kNotAMap = "cbor: the session values are not a map";

  // A scalar passes only inside an open container; at depth 0 it is itself the top-level value.
  bool Scalar() { return depth_ > 0 || Fail(kNotAMap); }
  bool Open() {
    // Counted before the test, so with a limit of 32 the 32nd open level passes and the 33rd
    // fails.
    if (++depth_ > kMaxSessionDepth) {
      return Fail(
          fmt::format("cbor: the session values nest deeper than {} levels", kMaxSessionDepth));
    }
    return true;
  }
  bool Close() {
    --depth_;
    return true;
  }
  bool Fail(std::string_view error) {
    error_ = error;
    return false;
  }

  std::size_t depth_ = 0;
  std::string error_;
};

}  // namespace

base::Result<void> CheckSessionValues(std::span<const std::uint8_t> cbor) {
  ValuesCheck check;
  // Parsing is strict by default, so bytes left over after the map also fail, through parse_error.
  if (json::sax_parse(cbor.begin(), cbor.end(), &check, json::input_format_t::cbor)) return {};
  return base::Error{check.Error()};
}

}  // namespace web
