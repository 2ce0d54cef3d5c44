#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>
#include <vector>

#include "web/transport/fiber.h"

namespace web {

// SocketWatch lets the fibers of one thread wait for sockets they do not own, such as database
// connections that pass from thread to thread. It keeps an epoll set of its own, registered once
// with the thread's event loop; a wait arms the socket in that set for one event, so it costs
// one system call instead of adding the socket to the loop, switching it to non-blocking mode
// and removing it again. A socket stays in the set, disarmed, until it is closed.
//
// One lives for each serving thread while its loop runs; it is used only on that thread.
class SocketWatch {
 public:
  explicit SocketWatch(boost::asio::io_context& context);
  ~SocketWatch();
  SocketWatch(const SocketWatch&) = delete;
  SocketWatch& operator=(const SocketWatch&) = delete;

  // Current is the thread's watch, or nullptr on a thread that has none.
  static SocketWatch* Current();

  // Wait suspends the fiber until fd is ready for one of the events (base::kSocket* bits) or
  // timeout_ms milliseconds have passed (negative: no limit), and returns the ready events, or
  // 0 on timeout. An error or hang-up counts as every event asked for. A socket has one waiter
  // at a time. The fiber first lets the thread run what is queued and looks at the socket once
  // more; only a socket still not ready is armed. When the socket cannot be watched, the wait
  // blocks the thread in poll(2).
  int Wait(Fiber& fiber, int fd, int events, int timeout_ms);

 private:
  struct Waiter;
  class LentTimer;

  void Listen();
  void Harvest();

  boost::asio::io_context& context_;
  boost::asio::posix::stream_descriptor set_;
  // Waiters whose socket is armed and has not fired.
  int armed_ = 0;
  bool listening_ = false;
  // Timers of finished waits, for the next ones: making a timer looks its service up under the
  // loop's lock.
  std::vector<std::unique_ptr<boost::asio::steady_timer>> spare_timers_;
  // Expires with the watch, for a wait of the set that completes after it.
  std::shared_ptr<void> alive_ = std::make_shared<char>();
};

// WaitForSocket is a base::SocketWaiter that inside a connection's fiber suspends only the
// fiber, through the thread's SocketWatch; elsewhere it blocks in base::PollSocket.
int WaitForSocket(int fd, int events, int timeout_ms);

}  // namespace web
