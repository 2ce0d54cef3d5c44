#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace web {

// RequestTarget is a request target split into its decoded path and its raw query.
struct RequestTarget {
  std::string path;
  std::string raw_query;
};

// ParseRequestTarget splits an origin-form ("/a%20b?x") or absolute-form ("http://h/a?x")
// target, or "*", and percent-decodes the path. A malformed percent-escape gives nothing.
std::optional<RequestTarget> ParseRequestTarget(std::string_view target);

// ValidHost reports whether a Host value holds only what an authority may (RFC 3986 section
// 3.2: unreserved, percent-encoded and sub-delimiter characters, ":" before a port and the
// brackets of an IP literal); an empty value is valid (RFC 9112 section 3.2).
bool ValidHost(std::string_view host);

// PercentDecode decodes %XX escapes; nothing when an escape is malformed.
std::optional<std::string> PercentDecode(std::string_view text);

}  // namespace web
