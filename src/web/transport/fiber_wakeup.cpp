#include "web/transport/fiber_wakeup.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "web/transport/fiber.h"

namespace web {
namespace {

namespace asio = boost::asio;

// The wakeup's state is touched only on the fiber's thread: Signal posts there. It is shared
// with the posted task, which may run after the wakeup is gone.
struct WakeState {
  explicit WakeState(const asio::any_io_executor& own) : executor(own), timer(own) {}

  asio::any_io_executor executor;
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

  void Signal() override {
    asio::post(state_->executor, [state = state_] {
      state->signalled = true;
      state->timer.cancel();
    });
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
