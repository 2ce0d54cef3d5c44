/*
 * Relays TCP connections between clients and a target from one poll loop, which can be told to
 * pause or to drop everything. The public calls only store a wanted state; the loop in Serve
 * applies it, then publishes it as the acting state, which the caller waits for. After
 * construction the listener and the pairs belong to that thread until it is joined, so they need
 * no lock, while the state, the stop flag and the counter are atomics.
 */
#include "support/tcp_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace testing_support {
namespace {

sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

}  // namespace

TcpProxy::TcpProxy(const std::string& target) {
  const std::size_t colon = target.rfind(':');
  target_host_ = target.substr(0, colon);
  target_port_ = std::stoi(target.substr(colon + 1));
  // Listening before the thread starts means the port is known, and clients can connect, once the
  // constructor returns.
  Listen();
  thread_ = std::thread([this] { Serve(); });
}

// The thread must be joined first, since it uses the pairs and the listener that are closed
// afterwards.
TcpProxy::~TcpProxy() {
  stop_ = true;
  thread_.join();
  CutAll();
  if (listener_ >= 0) ::close(listener_);
}

void TcpProxy::Listen() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // On the first call port_ is 0 and the kernel picks a port, which getsockname reads back below.
  // Later calls bind that same number, so the address clients hold stays valid after a Down and
  // Up.
  sockaddr_in address = LoopbackAddress(port_);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("tcp proxy: cannot listen on port " + std::to_string(port_));
  }
  port_ = ntohs(address.sin_port);
}

void TcpProxy::CutAll() {
  for (const Pair& pair : pairs_) {
    ::close(pair.client);
    ::close(pair.server);
  }
  pairs_.clear();
}

void TcpProxy::Become(State state) {
  wanted_ = state;
  while (acting_ != state) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Called after poll reported the source, so one recv takes what is there, up to 64 KiB, and the
// loop repeats send until all of it is written. An end of stream from one side counts as done, and
// the caller then closes both. MSG_NOSIGNAL turns a write to a closed peer into an error instead
// of a SIGPIPE that would end the test.
bool TcpProxy::Forward(int from, int to) {
  char buffer[65536];
  const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
  if (got <= 0) return false;
  for (ssize_t sent = 0; sent < got;) {
    const ssize_t wrote =
        ::send(to, buffer + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
    if (wrote <= 0) return false;
    sent += wrote;
  }
  return true;
}

void TcpProxy::Serve() {
  while (!stop_) {
    const State wanted = wanted_;
    // Only kDown closes the listener. While frozen it stays open, so the kernel can still complete
    // handshakes that nobody accepts.
    if (wanted == State::kDown && listener_ >= 0) {
      ::close(listener_);
      listener_ = -1;
      CutAll();
    } else if (wanted != State::kDown && listener_ < 0) {
      Listen();
    }
    // Published only after the listener matches the state, so a caller returning from Up can
    // connect at once.
    acting_ = wanted;
    if (wanted != State::kForwarding) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    // Entry 0 is the listener and pair i has entries 1 + 2i and 2 + 2i, so pair 1 is at 3 and 4.
    // The pairs must not change until the loop below has used these indexes; a new connection is
    // therefore added after it.
    std::vector<pollfd> entries{{listener_, POLLIN, 0}};
    for (const Pair& pair : pairs_) {
      entries.push_back({pair.client, POLLIN, 0});
      entries.push_back({pair.server, POLLIN, 0});
    }
    // The 5 ms limit lets an idle loop notice a new state or the stop flag.
    if (::poll(entries.data(), entries.size(), 5) <= 0) continue;
    // A freeze asked for during the poll holds what arrived.
    if (wanted_ != State::kForwarding) continue;
    std::vector<Pair> kept;
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
      const Pair& pair = pairs_[i];
      bool open = true;
      if (entries[1 + 2 * i].revents != 0) open = Forward(pair.client, pair.server);
      if (open && entries[2 + 2 * i].revents != 0) open = Forward(pair.server, pair.client);
      if (open) {
        kept.push_back(pair);
      } else {
        ::close(pair.client);
        ::close(pair.server);
      }
    }
    pairs_.swap(kept);
    if (entries[0].revents & POLLIN) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      // Counted before the target is reached, so a client dropped because the target refuses is
      // counted too.
      ++accepted_;
      const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address = LoopbackAddress(target_port_);
      ::inet_pton(AF_INET, target_host_.c_str(), &address.sin_addr);
      if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(server);
        ::close(client);
        continue;
      }
      const int on = 1;
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      pairs_.push_back({client, server});
    }
  }
}

}  // namespace testing_support
