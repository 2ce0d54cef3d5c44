/*
 * Checks base::PollSocket on real local sockets: the events it reports with a zero timeout, its
 * answer for a closed descriptor, and that signals do not end a wait without limit. The tests wait
 * on the near end of a SocketPair and cause events through the far end. The signal handler and the
 * last test share signals_handled, which the test resets before it starts the thread that sends
 * signals.
 */
#include "base/socket_wait.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "base/unique_fd.h"

namespace {

// SocketPair is a connected pair of local stream sockets.
struct SocketPair {
  // When socketpair fails, both members stay empty, which is why tests look at near.Valid() before
  // they wait.
  SocketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
      near = base::UniqueFd(fds[0]);
      far = base::UniqueFd(fds[1]);
    }
  }
  base::UniqueFd near;
  base::UniqueFd far;
};

// A failed assertion here returns from Send only; the calling test goes on to its next statement.
void Send(int fd, char byte) { ASSERT_EQ(::write(fd, &byte, 1), 1); }

TEST(SocketWaitTest, PollSocket) {
  using base::kSocketReadable, base::kSocketWritable, base::kSocketUrgent;
  enum class Peer { kIdle, kSent, kClosed };
  struct {
    std::string label;
    Peer peer;
    int events;
    int want;
  } cases[] = {
      {"nothing to read", Peer::kIdle, kSocketReadable, 0},
      {"byte to read", Peer::kSent, kSocketReadable, kSocketReadable},
      {"room to write", Peer::kIdle, kSocketWritable, kSocketWritable},
      {"read or write", Peer::kSent, kSocketReadable | kSocketWritable,
       kSocketReadable | kSocketWritable},
      {"no urgent data", Peer::kSent, kSocketUrgent, 0},
      // A hang-up counts as every event asked for, so that the next call meets the end.
      {"hang-up, read", Peer::kClosed, kSocketReadable, kSocketReadable},
      {"hang-up, urgent", Peer::kClosed, kSocketUrgent, kSocketUrgent},
      {"hang-up, all", Peer::kClosed, kSocketReadable | kSocketWritable | kSocketUrgent,
       kSocketReadable | kSocketWritable | kSocketUrgent},
  };
  for (const auto& c : cases) {
    SocketPair sockets;
    ASSERT_TRUE(sockets.near.Valid()) << "socketpair failed";
    if (c.peer == Peer::kSent) Send(sockets.far.Get(), 'x');
    // Assigning an empty UniqueFd drops the far descriptor, and that gives near its hang-up.
    if (c.peer == Peer::kClosed) sockets.far = base::UniqueFd();
    const int got = base::PollSocket(sockets.near.Get(), c.events, 0);
    EXPECT_EQ(got, c.want) << "PollSocket(" << c.label << ", " << c.events << ") = " << got
                           << "; want " << c.want;
  }
}

TEST(SocketWaitTest, ClosedDescriptorCountsAsReady) {
  int number = -1;
  {
    // The inner scope closes both ends, so number outlives the descriptor it named.
    SocketPair sockets;
    number = sockets.near.Get();
  }
  const int got = base::PollSocket(number, base::kSocketReadable, 0);
  EXPECT_EQ(got, base::kSocketReadable)
      << "PollSocket(closed descriptor) = " << got << "; want the events asked for";
}

std::atomic<int> signals_handled{0};

void CountSignal(int) { ++signals_handled; }

// A signal that interrupts the wait is no timeout: the wait goes on until the socket is ready.
TEST(SocketWaitTest, SignalsDoNotEndAWaitWithoutLimit) {
  struct sigaction action {};
  // Without a handler, the default action of SIGUSR1 would end the whole test process.
  action.sa_handler = &CountSignal;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  SocketPair sockets;
  ASSERT_TRUE(sockets.near.Valid()) << "socketpair failed";
  // Taken on the waiting thread; pthread_self inside the lambda would name the interrupter.
  const pthread_t waiter = pthread_self();
  signals_handled = 0;
  std::thread interrupter([&] {
    // Twenty signals 2 ms apart take about 40 ms, and the byte is written only after them.
    for (int i = 0; i < 20; ++i) {
      pthread_kill(waiter, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    char byte = 'x';
    (void)!::write(sockets.far.Get(), &byte, 1);
  });
  const int got = base::PollSocket(sockets.near.Get(), base::kSocketReadable, -1);
  // Joining comes before the old handler is put back, so that no late signal meets the previous
  // action.
  interrupter.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_GT(signals_handled, 0) << "no signal reached the waiting thread";
  EXPECT_EQ(got, base::kSocketReadable) << "PollSocket(readable, no limit) with signals = " << got
                                        << "; want " << base::kSocketReadable;
}

}  // namespace
