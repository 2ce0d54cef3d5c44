#include "server/listen_address.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>

#include "log/escaped_text.h"

namespace server {
namespace {

// IsNumericAddress reports whether the text is a whole address of the family. inet_pton stops
// at the first NUL, so a text holding one is refused rather than read in part.
bool IsNumericAddress(int family, const std::string& text) {
  in6_addr parsed{};  // large enough for either family
  return text.find('\0') == std::string::npos && ::inet_pton(family, text.c_str(), &parsed) == 1;
}

}  // namespace

base::Result<std::string> ListenAddress(std::string_view server_address, std::string_view port) {
  const std::string address(server_address);
  if (address.empty()) return fmt::format(":{}", port);
  if (IsNumericAddress(AF_INET, address)) return fmt::format("{}:{}", address, port);
  if (IsNumericAddress(AF_INET6, address)) return fmt::format("[{}]:{}", address, port);
  return base::Error{"ServerAddress = \"" + std::string(logging::EscapedText(address)) +
                     "\": not an IPv4 or IPv6 address (such as 127.0.0.1 or ::1); leave the key "
                     "out to listen on every address"};
}

}  // namespace server
