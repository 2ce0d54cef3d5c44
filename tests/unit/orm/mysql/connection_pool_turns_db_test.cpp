// Which waiting caller a released connection goes to when callers wait on fibers of the
// releasing thread as well as on other threads.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "orm/mysql/connection_pool.h"
#include "orm/socket_waiter.h"
#include "unit/orm/scratch_database.h"
#include "web/transport/fiber.h"
#include "web/transport/fiber_wakeup.h"

namespace orm {
namespace {

namespace asio = boost::asio;

// FiberWakeups makes the pool's waiters on fibers suspend their fiber, as the server has them
// do, for the life of the object.
struct FiberWakeups {
  FiberWakeups() { SetTaskWakeupMaker(&web::MakeFiberWakeup); }
  ~FiberWakeups() { SetTaskWakeupMaker(nullptr); }
};

// Pause lets the thread's other fibers run for a moment.
void Pause(asio::io_context& context, asio::yield_context yield) {
  asio::steady_timer timer(context, std::chrono::milliseconds(1));
  timer.async_wait(yield);
}

template <class Function>
void Spawn(asio::io_context& context, Function function) {
  asio::spawn(
      context, std::allocator_arg,
      boost::context::protected_fixedsize_stack(web::Fiber::kStackSize),
      [function](asio::yield_context yield) {
        web::Fiber fiber(yield);
        function(yield);
      },
      [](std::exception_ptr failure) {
        if (failure) std::rethrow_exception(failure);
      });
}

// A caller on another thread waits first; then more fibers of the thread holding the only
// connection queue behind it. Each release on that thread hands the connection to the next
// fiber there, which resumes without waking another thread, until the first caller has been
// passed over kMaxPassed times: then it is served, and the fibers after it.
TEST(ConnectionPoolTurnsTest, ReleaseOnAThreadServesItsFibersFirstButPassesNoCallerTooOften) {
  constexpr int kFibers = ConnectionPool::kMaxPassed + 4;
  static_assert(kFibers < static_cast<int>(ConnectionPool::kTurnScan));
  const FiberWakeups wakeups;
  test_db::ScratchDatabase scratch;
  base::Result<DataSource> source = ParseDataSource(scratch.Source());
  ASSERT_TRUE(source) << source.Err().message;
  ConnectionPool pool(*source,
                      {.max_open = 1, .wait_timeout = std::chrono::seconds(30), .max_idle = 1});

  std::mutex mutex;
  std::string served;
  const auto serve = [&](char who) {
    return pool.Run([&](Connection&) -> base::Result<char> {
      std::lock_guard lock(mutex);
      served.push_back(who);
      return who;
    });
  };
  std::thread other;
  asio::io_context context(1);
  Spawn(context, [&](asio::yield_context yield) {
    base::Result<char> held = pool.Run([&](Connection&) -> base::Result<char> {
      other = std::thread([&] { EXPECT_TRUE(serve('X')); });
      while (pool.WaitingCount() < 1) Pause(context, yield);
      for (int i = 0; i < kFibers; ++i) {
        Spawn(context, [&](asio::yield_context) { EXPECT_TRUE(serve('f')); });
      }
      while (pool.WaitingCount() < 1 + kFibers) Pause(context, yield);
      return 'h';
    });
    EXPECT_TRUE(held) << held.Err().message;
  });
  context.run();
  other.join();
  EXPECT_EQ(served, std::string(ConnectionPool::kMaxPassed, 'f') + "X" +
                        std::string(kFibers - ConnectionPool::kMaxPassed, 'f'));
}

}  // namespace
}  // namespace orm
