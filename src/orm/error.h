#pragma once

#include <string>

namespace orm {

// Error is why a database operation failed: its text and, when the MySQL server or the client
// library reported it, the MySQL error number (1xxx from the server, 2xxx from the client);
// 0 for the layer's own errors.
struct Error {
  std::string message;
  unsigned int code = 0;

  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace orm
