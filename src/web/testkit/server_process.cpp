#include "web/testkit/server_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace web::testkit {

ServerProcess::ServerProcess(const RunDir& dir, Options options)
    : stdout_path_(dir.Path() + "/stdout.log"),
      stderr_path_(dir.Path() + "/stderr.log"),
      child_(
          {options.binary}, stdout_path_, stderr_path_,
          {dir.Path(), options.environment,
           options.address_space_limit > 0 ? std::optional<long long>(options.address_space_limit)
                                           : std::nullopt,
           options.stdout_fd, options.stderr_fd}) {
  // The listening line comes just before the socket is bound, so a known port is also probed.
  const bool logs_to_file = !options.stdout_fd;
  if (options.wait_for_listening && ((logs_to_file && !WaitForOutput("listening on")) ||
                                     (options.port > 0 && !WaitUntilAccepting(options.port)))) {
    throw std::runtime_error("server did not start listening; stdout: " + Stdout() +
                             " stderr: " + Stderr());
  }
}

bool WaitUntilAccepting(int port, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (connected) {
      // The probe is a connection the server serves too: wait for the server to close it, so
      // that a test starting now finds none open.
      ::shutdown(fd, SHUT_WR);
      pollfd ready{fd, POLLIN, 0};
      char byte;
      while (::poll(&ready, 1, 1000) == 1 && ::read(fd, &byte, 1) > 0) {
      }
    }
    ::close(fd);
    if (connected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

bool ServerProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (Stdout().find(text) != std::string::npos) return true;
    if (child_.Wait(std::chrono::milliseconds(0)) >= 0) {
      return Stdout().find(text) != std::string::npos;  // it ended: what it wrote is all
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

int ServerProcess::Wait(std::chrono::milliseconds timeout) { return child_.Wait(timeout); }

void ServerProcess::Kill() { child_.Kill(); }

}  // namespace web::testkit
