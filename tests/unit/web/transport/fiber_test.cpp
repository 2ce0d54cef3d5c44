/*
 * Checks how code on a fiber gives up its thread, either for one turn through LetOtherFibersRun or
 * until a signal or timeout through a wakeup. The tests that need a fiber spawn a coroutine on an
 * io_context, build a Fiber from its yield context and look at the outcome once run() returns.
 * Coroutines and posted work share the one thread that calls run(), so the order in which words
 * are appended shows whether the fiber really let go. Outside a connection, stepping aside is
 * refused and no wakeup is made.
 */
#include "web/transport/fiber.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "web/transport/fiber_wakeup.h"
#include "web/transport/http_server.h"

namespace web {
namespace {

namespace asio = boost::asio;

template <class Function>
void Spawn(asio::io_context& context, Function function) {
  asio::spawn(context, std::allocator_arg,
              boost::context::protected_fixedsize_stack(Fiber::kStackSize), std::move(function),
              [](std::exception_ptr failure) {
                // Rethrowing here makes a failure that leaves the coroutine come out of
                // context.run(), so the test fails instead of losing it.
                if (failure) std::rethrow_exception(failure);
              });
}

TEST(LetOtherFibersRun, RefusedOutsideAConnection) { EXPECT_FALSE(LetOtherFibersRun()); }

TEST(LetOtherFibersRun, LetsWaitingWorkRunAndComesBack) {
  asio::io_context context(1);
  std::string order;
  Spawn(context, [&](asio::yield_context yield) {
    Fiber fiber(yield);
    // Posting only queues this, so it runs before "back" only if the fiber yields. A refused step
    // would give "refusedother " instead.
    asio::post(context, [&] { order += "other "; });
    bool stepped = LetOtherFibersRun();
    order += stepped ? "back" : "refused";
  });
  context.run();
  EXPECT_EQ(order, "other back");
}

TEST(LetOtherFibersRun, RefusedWhileAnExceptionIsHandled) {
  asio::io_context context(1);
  // Starts as true so that the test also fails if the coroutine never gets as far as the call.
  bool stepped = true;
  Spawn(context, [&](asio::yield_context yield) {
    Fiber fiber(yield);
    try {
      throw std::runtime_error("failure");
    } catch (const std::exception&) {
      // The C++ runtime tracks caught exceptions per thread, so switching stacks inside a handler
      // could mix this one up with another fiber's.
      stepped = LetOtherFibersRun();
    }
  });
  context.run();
  EXPECT_FALSE(stepped);
}

TEST(LetOtherFibersRun, RefusedToACoroutineWhileAnotherFiberIsSuspended) {
  asio::io_context context(1);
  bool stepped = true;
  Spawn(context, [&](asio::yield_context yield) {
    Fiber fiber(yield);
    // The timer keeps this fiber suspended while the second coroutine, spawned after it, makes its
    // call.
    asio::steady_timer timer(context, std::chrono::milliseconds(50));
    timer.async_wait(yield);
    fiber.Resumed();
  });
  // A coroutine of the thread that is no connection (the accept loop, say) runs while the fiber
  // above waits, and still finds that fiber's name as the current one.
  Spawn(context, [&](asio::yield_context) { stepped = LetOtherFibersRun(); });
  context.run();
  EXPECT_FALSE(stepped);
}

TEST(FiberWakeup, NoneOutsideAConnection) { EXPECT_EQ(MakeFiberWakeup(), nullptr); }

TEST(FiberWakeup, WaitsWithoutHoldingTheThreadUntilSignalledOrTimedOut) {
  using std::chrono::milliseconds;
  // A signal given on the fiber's own thread before the wait makes the wait return at once;
  // every other wait lets the thread run what is queued ("other") before the fiber wakes.
  const struct {
    const char* name;
    bool signal_before_wait;
    bool signal_from_thread;
    bool signal_from_own_thread;
    milliseconds timeout;
    const char* order;
  } tests[] = {
      {"signalled from another thread", false, true, false, milliseconds(-1), "other woken"},
      {"signalled from its own thread while waiting", false, false, true, milliseconds(-1),
       "other woken"},
      {"signalled before the wait", true, false, false, milliseconds(-1), "wokenother "},
      {"timed out", false, false, false, milliseconds(20), "other woken"},
  };
  for (const auto& test : tests) {
    asio::io_context context(1);
    std::string order;
    std::thread signaller;
    Spawn(context, [&](asio::yield_context yield) {
      Fiber fiber(yield);
      std::unique_ptr<base::TaskWakeup> wakeup = MakeFiberWakeup();
      ASSERT_NE(wakeup, nullptr);
      // Runs only if the wait lets the thread go.
      asio::post(context, [&] { order += "other "; });
      // With the signal already given, Wait returns without yielding: "woken" is appended first
      // and the queued "other " runs after the coroutine ends.
      if (test.signal_before_wait) wakeup->Signal();
      // Queued behind "other ", so the signal comes only after that word is in.
      if (test.signal_from_own_thread) asio::post(context, [&] { wakeup->Signal(); });
      if (test.signal_from_thread) {
        signaller = std::thread([&] {
          // The pause gives the fiber time to be waiting before the signal comes from the other
          // thread.
          std::this_thread::sleep_for(milliseconds(20));
          wakeup->Signal();
        });
      }
      wakeup->Wait(test.timeout);
      order += "woken";
      // The thread uses the wakeup by reference, so it is joined before the wakeup goes out of
      // scope.
      if (signaller.joinable()) signaller.join();
    });
    context.run();
    EXPECT_EQ(order, test.order) << test.name;
  }
}

TEST(FiberWakeup, SignalAfterTheWakeupIsGoneIsHarmless) {
  asio::io_context context(1);
  Spawn(context, [&](asio::yield_context yield) {
    Fiber fiber(yield);
    // The temporary wakeup is destroyed at the end of this statement, so anything Signal left
    // queued runs in the loop after it is gone.
    MakeFiberWakeup()->Signal();
  });
  context.run();
}

}  // namespace
}  // namespace web
