/*
 * Checks and takes apart the text a client sends to name a resource. ParseRequestTarget drops any
 * scheme and authority, cuts the query off and hands only the path to PercentDecode, whose failure
 * becomes its own. ValidHost is a separate check that looks each byte up in a table built at
 * compile time.
 */
#include "web/http/request_target.h"

#include <array>

#include "base/ascii.h"

namespace web {
namespace {

constexpr std::array<bool, 256> kHostChars = [] {
  std::array<bool, 256> table{};
  for (std::size_t c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (std::size_t c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (std::size_t c = '0'; c <= '9'; ++c) table[c] = true;
  for (char c : std::string_view("-._~%!$&'()*+,;=:[]"))
    table[static_cast<unsigned char>(c)] = true;
  return table;
}();

}  // namespace

bool ValidHost(std::string_view host) {
  for (char c : host) {
    // Plain char may be signed; the cast keeps bytes above 127 inside the table, where they are
    // false.
    if (!kHostChars[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

std::optional<std::string> PercentDecode(std::string_view text) {
  // Most paths hold no escape: then they are their own decoding.
  if (text.find('%') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must exist: "%4" has size 2, so 0 + 2 >= 2 rejects it, while "%41" passes and
    // becomes "A".
    if (i + 2 >= text.size()) return std::nullopt;
    int high = base::HexDigitValue(text[i + 1]);
    int low = base::HexDigitValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::optional<RequestTarget> ParseRequestTarget(std::string_view target) {
  if (target == "*") return RequestTarget{"*", ""};
  std::string_view rest = target;
  if (rest.empty()) return std::nullopt;
  if (rest.front() != '/') {
    // absolute-form: scheme "://" authority, then the path (RFC 7230 section 5.3.2).
    size_t scheme_end = rest.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
    rest.remove_prefix(scheme_end + 3);
    size_t path_start = rest.find_first_of("/?");
    rest = path_start == std::string_view::npos ? std::string_view() : rest.substr(path_start);
  }
  RequestTarget parsed;
  // Splitting before decoding keeps an escaped "?" in the path: "/a%3Fb?x=1" gives "/a?b" and
  // "x=1".
  size_t query = rest.find('?');
  if (query != std::string_view::npos) {
    parsed.raw_query.assign(rest.substr(query + 1));
    rest = rest.substr(0, query);
  }
  std::optional<std::string> path = PercentDecode(rest);
  if (!path) return std::nullopt;
  parsed.path = std::move(*path);
  return parsed;
}

}  // namespace web
