#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace server {

// ListenAddress is the address the server listens on, given ServerAddress and ServerPort: ":"
// and the port when the address is empty (every address), else the address and the port, an
// IPv6 address in brackets (RFC 3986, section 3.2.2). Only a numeric IPv4 or IPv6 address is
// taken: a host name may resolve to several addresses, or to another one tomorrow, and the
// server would listen on one of them only.
base::Result<std::string> ListenAddress(std::string_view server_address, std::string_view port);

}  // namespace server
