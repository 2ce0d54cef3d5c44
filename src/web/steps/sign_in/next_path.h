#pragma once

#include <string>
#include <string_view>

namespace web {

// NextPath returns next when it is a path of this site ("/notes?page=2"), else fallback: where
// to send a visitor after signing in, next being what a request brought (the "next" parameter of
// RequireSession's redirect) and so anyone's choice. Refused: anything not starting with "/",
// "//" and "/\" (another host to a browser), and any backslash or control byte, which browsers
// turn into "/" or drop, so that "/\t/evil.example" would become "//evil.example".
std::string NextPath(std::string_view next, std::string_view fallback = "/");

}  // namespace web
