#pragma once

#include <chrono>
#include <cstddef>

namespace web {

// ServerOptions are the limits the HTTP server serves under. A zero time means no limit.
struct ServerOptions {
  int threads = 1;
  // How long a request head may take from its first byte to its blank line; a body read that
  // receives nothing for this long fails.
  std::chrono::seconds read_timeout{20};
  // How long a keep-alive connection may wait for the first byte of its next request.
  std::chrono::seconds idle_timeout{60};
  // How long an answer may wait for the client to take any byte of it.
  std::chrono::seconds write_timeout{60};
  // How long requests in progress may run on after a stop signal.
  std::chrono::seconds shutdown_timeout{30};
  // Open client connections beyond which new ones are closed at once; 0: derived from the
  // descriptor limit.
  std::size_t max_connections = 0;
};

}  // namespace web
