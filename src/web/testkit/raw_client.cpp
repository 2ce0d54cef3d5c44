#include "web/testkit/raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "base/ascii.h"

namespace web::testkit {
namespace {

constexpr int kReadTimeoutMs = 10000;

}  // namespace

RawClient::RawClient(int port, std::string host) {
  bool v6 = host.find(':') != std::string::npos;
  fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  int result;
  if (v6) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET6, host.c_str(), &address.sin6_addr);
    result = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    result = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  if (result != 0) throw std::runtime_error("connect to port " + std::to_string(port) + " failed");
}

RawClient::~RawClient() {
  if (fd_ >= 0) ::close(fd_);
}

int RawClient::LocalPort() const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  }
  return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

void RawClient::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send failed");
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

bool RawClient::Fill() {
  pollfd waiting{fd_, POLLIN, 0};
  if (::poll(&waiting, 1, kReadTimeoutMs) <= 0) throw std::runtime_error("read timed out");
  char block[16384];
  ssize_t n = ::recv(fd_, block, sizeof block, 0);
  if (n <= 0) return false;
  buffer_.append(block, static_cast<size_t>(n));
  return true;
}

std::string RawClient::ReadLine() {
  size_t end;
  while ((end = buffer_.find("\r\n")) == std::string::npos) {
    if (!Fill()) throw std::runtime_error("connection closed while reading a line");
  }
  std::string line = buffer_.substr(0, end);
  buffer_.erase(0, end + 2);
  return line;
}

Response RawClient::Read(bool head_only) {
  Response response;
  std::string status_line = ReadLine();
  // "HTTP/1.1 200 OK"
  if (status_line.size() < 12) throw std::runtime_error("bad status line: " + status_line);
  response.status = std::stoi(status_line.substr(9, 3));
  response.reason = status_line.size() > 13 ? status_line.substr(13) : "";
  for (std::string line; !(line = ReadLine()).empty();) {
    size_t colon = line.find(':');
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    response.headers.Add(line.substr(0, colon), value);
  }
  bool no_body =
      head_only || response.status == 204 || response.status == 304 || response.status / 100 == 1;
  if (no_body) return response;
  if (base::EqualFold(response.headers.Get("Transfer-Encoding"), "chunked")) {
    response.chunked = true;
    for (;;) {
      size_t size = std::stoul(ReadLine(), nullptr, 16);
      while (buffer_.size() < size + 2) {
        if (!Fill()) throw std::runtime_error("connection closed inside a chunk");
      }
      response.body.append(buffer_, 0, size);
      buffer_.erase(0, size + 2);
      if (size == 0) break;
    }
  } else if (const std::string* length = response.headers.Find("Content-Length")) {
    size_t size = std::stoul(*length);
    while (buffer_.size() < size) {
      if (!Fill()) throw std::runtime_error("connection closed inside the body");
    }
    response.body = buffer_.substr(0, size);
    buffer_.erase(0, size);
  } else {
    while (Fill()) {
    }
    response.body = std::move(buffer_);
    buffer_.clear();
  }
  return response;
}

Response RawClient::Request(std::string_view method, std::string_view target,
                            std::string_view extra_headers) {
  std::string request;
  request.append(method).append(" ").append(target).append(" HTTP/1.1\r\nHost: localhost\r\n");
  request.append(extra_headers).append("\r\n");
  Send(request);
  Response response = Read(method == "HEAD");
  response.target = target;
  return response;
}

std::string RawClient::ReadAll(std::chrono::milliseconds timeout) {
  std::string all = std::move(buffer_);
  buffer_.clear();
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd waiting{fd_, POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0) continue;
    char block[16384];
    ssize_t n = ::recv(fd_, block, sizeof block, 0);
    if (n <= 0) break;
    all.append(block, static_cast<size_t>(n));
  }
  return all;
}

bool RawClient::Closed(std::chrono::milliseconds timeout) {
  pollfd waiting{fd_, POLLIN, 0};
  if (::poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char byte;
  return ::recv(fd_, &byte, 1, MSG_PEEK) <= 0;
}

Response Get(int port, std::string_view target, std::string_view extra_headers) {
  RawClient client(port);
  return client.Request("GET", target, extra_headers);
}

}  // namespace web::testkit
