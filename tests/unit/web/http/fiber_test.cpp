/*
 * Checks when a connection's fiber may hand its thread to other work through LetOtherFibersRun,
 * and when the call is refused by returning false. Each coroutine is started by Spawn and runs
 * inside context.run() on the test's thread, so the order of steps is fixed.
 */
#include "web/http/fiber.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <stdexcept>
#include <string>

#include "web/http/http_server.h"

namespace web {
namespace {

namespace asio = boost::asio;

// A failure inside the coroutine is rethrown from the completion handler and so leaves
// context.run(), where the test sees it.
template <class Function>
void Spawn(asio::io_context& context, Function function) {
  asio::spawn(context, std::allocator_arg,
              boost::context::protected_fixedsize_stack(Fiber::kStackSize), std::move(function),
              [](std::exception_ptr failure) {
                if (failure) std::rethrow_exception(failure);
              });
}

TEST(LetOtherFibersRun, RefusedOutsideAConnection) { EXPECT_FALSE(LetOtherFibersRun()); }

TEST(LetOtherFibersRun, LetsWaitingWorkRunAndComesBack) {
  asio::io_context context(1);
  std::string order;
  Spawn(context, [&](asio::yield_context yield) {
    Fiber fiber(yield);
    // Posting only queues the handler, so it runs before "back" only if the fiber gives up the
    // thread. A refusal would leave "refusedother " instead.
    asio::post(context, [&] { order += "other "; });
    bool stepped = LetOtherFibersRun();
    order += stepped ? "back" : "refused";
  });
  context.run();
  EXPECT_EQ(order, "other back");
}

TEST(LetOtherFibersRun, RefusedWhileAnExceptionIsHandled) {
  asio::io_context context(1);
  // Starts as true, so a false at the end proves that the call was made and refused.
  bool stepped = true;
  Spawn(context, [&](asio::yield_context yield) {
    Fiber fiber(yield);
    try {
      throw std::runtime_error("failure");
    } catch (const std::exception&) {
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

}  // namespace
}  // namespace web
