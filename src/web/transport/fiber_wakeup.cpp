#include "web/transport/fiber_wakeup.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <thread>

#include "web/transport/fiber.h"

namespace web {
namespace {

namespace asio = boost::asio;

// The wakeup's state is touched only on the fiber's thread: Signal from another thread posts
// there. It is shared with the posted task, which may run after the wakeup is gone.
struct WakeState {
  explicit WakeState(const asio::any_io_executor& own) : executor(own), timer(own) {}

  void Wake() {
    signalled = true;
    timer.cancel();
  }

  asio::any_io_executor executor;
  // Fibers stay on the thread that started them.
  const std::thread::id thread = std::this_thread::get_id();
  asio::steady_timer timer;
  bool signalled = false;
};

class FiberWakeup final : public base::TaskWakeup {
 public:
  explicit FiberWakeup(Fiber& fiber)
      : fiber_(fiber), state_(std::make_shared<WakeState>(fiber.yield.get_executor())) {}

  void Wait(std::chrono::milliseconds timeout) override {
    if (!state_->signalled) fiber_.SleepOn(state_->timer, timeout);
  }

  // A signal on the fiber's own thread, such as a connection handed over by a fiber of that
  // thread, wakes it at once; the fiber then resumes after one turn of the thread's queue
  // instead of two.
  void Signal() override {
    if (std::this_thread::get_id() == state_->thread) return state_->Wake();
    asio::post(state_->executor, [state = state_] { state->Wake(); });
  }

 private:
  Fiber& fiber_;
  std::shared_ptr<WakeState> state_;
};

}  // namespace

std::unique_ptr<base::TaskWakeup> MakeFiberWakeup() {
  Fiber* fiber = Fiber::Current();
  if (fiber == nullptr || !fiber->OnItsStack()) return nullptr;
  return std::make_unique<FiberWakeup>(*fiber);
}

}  // namespace web
