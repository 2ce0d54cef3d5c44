#pragma once

#include <string>
#include <string_view>

namespace web {

// EncodeBase64Url writes the bytes in base64 with the URL- and filename-safe alphabet (RFC 4648
// section 5), padded with "=", as cookie values and form tokens carry them.
std::string EncodeBase64Url(std::string_view bytes);

}  // namespace web
