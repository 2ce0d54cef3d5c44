#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <memory>

namespace web {

// ConnectionTimer bounds the socket waits of one connection. Before each wait the connection
// names the wait's deadline; when it passes while the wait lasts, the socket's operations are
// cancelled and the wait ends with asio::error::timed_out. Naming a deadline only stores it: the
// connection's one timer is re-armed when it fires before the deadline or when an earlier
// deadline comes, so a wait that ends in time costs no timer operation.
class ConnectionTimer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ConnectionTimer(boost::asio::ip::tcp::socket& socket);
  ~ConnectionTimer();
  ConnectionTimer(const ConnectionTimer&) = delete;
  ConnectionTimer& operator=(const ConnectionTimer&) = delete;

  // Begin starts a wait that must end by the deadline (Clock::time_point::max(): never; see
  // DeadlineAfter).
  void Begin(Clock::time_point deadline);
  // End ends the wait; the error of a wait that the deadline cut short becomes timed_out.
  void End(boost::system::error_code& error);

 private:
  struct State;
  static void Arm(const std::shared_ptr<State>& state, Clock::time_point at);
  static void Fired(const std::shared_ptr<State>& state, unsigned generation);

  std::shared_ptr<State> state_;
};

}  // namespace web
