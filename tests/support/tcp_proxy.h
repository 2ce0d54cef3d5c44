#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// TcpProxy stands between a client and a TCP server: it listens on 127.0.0.1 and forwards each
// connection it accepts to the target, both ways, on a thread of its own. Frozen, it stops
// accepting and forwarding and holds every byte, as a stopped server or a network that drops
// packets seems to its peers; thawed, it goes on where it stopped. Down, it cuts its
// connections and refuses new ones; up again, it listens on the same port.
class TcpProxy {
 public:
  // target is "127.0.0.1:PORT".
  explicit TcpProxy(const std::string& target);
  ~TcpProxy();
  TcpProxy(const TcpProxy&) = delete;
  TcpProxy& operator=(const TcpProxy&) = delete;

  // Address is "127.0.0.1:PORT" of the proxy.
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Accepted counts the connections accepted so far.
  int Accepted() const { return accepted_; }

  // Each returns once the proxy's thread acts so.
  void Freeze() { Become(State::kFrozen); }
  void Thaw() { Become(State::kForwarding); }
  void Down() { Become(State::kDown); }
  void Up() { Become(State::kForwarding); }

 private:
  enum class State { kForwarding, kFrozen, kDown };
  struct Pair {
    int client;
    int server;
  };

  void Become(State state);
  void Serve();
  void Listen();
  void CutAll();
  // Forward moves what one side has to the other; false when either side is done.
  static bool Forward(int from, int to);

  std::string target_host_;
  int target_port_ = 0;
  int port_ = 0;
  int listener_ = -1;
  std::vector<Pair> pairs_;
  std::atomic<State> wanted_{State::kForwarding};
  std::atomic<State> acting_{State::kForwarding};
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

}  // namespace testing_support
