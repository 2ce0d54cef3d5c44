#include "web/transport/socket_watch.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <chrono>
#include <string>
#include <thread>

#include "base/socket_wait.h"
#include "base/unique_fd.h"

namespace web {
namespace {

namespace asio = boost::asio;
using std::chrono::milliseconds;

// SocketPair is a connected pair of local stream sockets: what is written to one end makes the
// other readable.
struct SocketPair {
  SocketPair() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
      throw std::runtime_error("socketpair failed");
    }
    near = base::UniqueFd(ends[0]);
    far = base::UniqueFd(ends[1]);
  }
  void Send() const { ASSERT_EQ(write(far.Get(), "x", 1), 1); }
  void Drain() const {
    char byte;
    while (read(near.Get(), &byte, 1) == 1) {
    }
  }

  base::UniqueFd near;
  base::UniqueFd far;
};

template <class Function>
void RunFiber(asio::io_context& context, Function function) {
  asio::spawn(
      context, std::allocator_arg, boost::context::protected_fixedsize_stack(Fiber::kStackSize),
      [function](asio::yield_context yield) {
        Fiber fiber(yield);
        function(fiber);
      },
      [](std::exception_ptr failure) {
        if (failure) std::rethrow_exception(failure);
      });
  context.run();
}

TEST(SocketWatch, WaitsWithoutHoldingTheThread) {
  const struct {
    const char* name;
    int events;
    bool send_before;  // ready before the wait starts
    bool send_later;   // made ready by another thread during the wait
    bool hang_up;      // the far end closes instead
    int timeout_ms;
    int want;
  } tests[] = {
      {"readable later", base::kSocketReadable, false, true, false, -1, base::kSocketReadable},
      {"readable already", base::kSocketReadable, true, false, false, -1, base::kSocketReadable},
      {"writable", base::kSocketWritable, false, false, false, -1, base::kSocketWritable},
      {"timed out", base::kSocketReadable, false, false, false, 20, 0},
      {"hung up counts as every event asked", base::kSocketReadable | base::kSocketUrgent, false,
       false, true, -1, base::kSocketReadable | base::kSocketUrgent},
  };
  for (const auto& test : tests) {
    asio::io_context context(1);
    SocketWatch watch(context);
    SocketPair pair;
    if (test.send_before) pair.Send();
    if (test.hang_up) pair.far = base::UniqueFd();
    std::string order;
    int got = -1;
    std::thread sender;
    RunFiber(context, [&](Fiber&) {
      // Runs only if the wait lets the thread go.
      asio::post(context, [&] { order += "other "; });
      if (test.send_later) {
        sender = std::thread([&] {
          std::this_thread::sleep_for(milliseconds(20));
          pair.Send();
        });
      }
      got = WaitForSocket(pair.near.Get(), test.events, test.timeout_ms);
      order += "woken";
    });
    if (sender.joinable()) sender.join();
    EXPECT_EQ(got, test.want) << test.name;
    if (!test.send_before) {
      EXPECT_EQ(order, "other woken") << test.name;
    }
  }
}

// A socket stays in the watch's set between waits: it is armed again, an event after a timed-out
// wait names no waiter, and a new socket given a closed one's number is watched afresh.
TEST(SocketWatch, SocketsComeBackAfterTimeoutsAndClosing) {
  asio::io_context context(1);
  SocketWatch watch(context);
  auto pair = std::make_unique<SocketPair>();
  std::vector<int> got;
  RunFiber(context, [&](Fiber& fiber) {
    got.push_back(WaitForSocket(pair->near.Get(), base::kSocketReadable, 10));
    // The event for the timed-out wait comes while nobody waits for it.
    pair->Send();
    asio::steady_timer pause(context, milliseconds(10));
    boost::system::error_code ignored;
    pause.async_wait(fiber.yield[ignored]);
    fiber.Resumed();
    got.push_back(WaitForSocket(pair->near.Get(), base::kSocketReadable, -1));
    pair->Drain();
    got.push_back(WaitForSocket(pair->near.Get(), base::kSocketReadable, 10));
    const int number = pair->near.Get();
    pair.reset();
    pair = std::make_unique<SocketPair>();
    // The new pair takes the lowest free numbers, the old pair's.
    EXPECT_EQ(pair->near.Get(), number);
    pair->Send();
    got.push_back(WaitForSocket(pair->near.Get(), base::kSocketReadable, -1));
  });
  EXPECT_EQ(got, (std::vector<int>{0, base::kSocketReadable, 0, base::kSocketReadable}));
}

TEST(SocketWatch, OutsideAFiberTheThreadWaits) {
  asio::io_context context(1);
  SocketWatch watch(context);
  SocketPair pair;
  pair.Send();
  EXPECT_EQ(WaitForSocket(pair.near.Get(), base::kSocketReadable, -1), base::kSocketReadable);
  EXPECT_EQ(WaitForSocket(pair.far.Get(), base::kSocketReadable, 10), 0);
}

}  // namespace
}  // namespace web
