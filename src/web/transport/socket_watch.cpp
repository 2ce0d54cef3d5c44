#include "web/transport/socket_watch.h"

#include <sys/epoll.h>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cerrno>
#include <chrono>
#include <memory>

#include "base/socket_wait.h"

namespace web {
namespace {

namespace asio = boost::asio;

SocketWatch*& CurrentWatch() {
  thread_local SocketWatch* current = nullptr;
  return current;
}

std::uint32_t EpollEvents(int events) {
  std::uint32_t mask = EPOLLONESHOT;
  if (events & base::kSocketReadable) mask |= EPOLLIN;
  if (events & base::kSocketWritable) mask |= EPOLLOUT;
  if (events & base::kSocketUrgent) mask |= EPOLLPRI;
  return mask;
}

// ReadyEvents maps what the set reported to the events asked for. An error, a hang-up or
// anything else counts as every event asked, so that the caller's next call meets it.
int ReadyEvents(std::uint32_t mask, int asked) {
  int ready = 0;
  if (mask & EPOLLIN) ready |= base::kSocketReadable;
  if (mask & EPOLLOUT) ready |= base::kSocketWritable;
  if (mask & EPOLLPRI) ready |= base::kSocketUrgent;
  ready &= asked;
  return (mask & (EPOLLERR | EPOLLHUP)) || ready == 0 ? asked : ready;
}

// Arm puts fd in the set for one event of the mask, naming the waiter; a socket the set has not
// seen yet, or one closed since and its number given to a new socket, is added.
bool Arm(int set, int fd, std::uint32_t mask, void* waiter) {
  epoll_event event{};
  event.events = mask;
  event.data.ptr = waiter;
  if (epoll_ctl(set, EPOLL_CTL_MOD, fd, &event) == 0) return true;
  return errno == ENOENT && epoll_ctl(set, EPOLL_CTL_ADD, fd, &event) == 0;
}

}  // namespace

// Waiter lives on the waiting fiber's stack; the set names it only while the socket is armed.
struct SocketWatch::Waiter {
  int asked;
  int ready = 0;
  asio::steady_timer* timer;
};

// LentTimer is a spare timer of the watch, or a new one, for one wait; it goes back to the
// spares when the wait ends.
class SocketWatch::LentTimer {
 public:
  explicit LentTimer(SocketWatch& watch) : watch_(watch) {
    if (watch.spare_timers_.empty()) {
      timer_ = std::make_unique<asio::steady_timer>(watch.context_);
    } else {
      timer_ = std::move(watch.spare_timers_.back());
      watch.spare_timers_.pop_back();
    }
  }
  ~LentTimer() { watch_.spare_timers_.push_back(std::move(timer_)); }
  LentTimer(const LentTimer&) = delete;
  LentTimer& operator=(const LentTimer&) = delete;

  asio::steady_timer& operator*() const { return *timer_; }

 private:
  SocketWatch& watch_;
  std::unique_ptr<asio::steady_timer> timer_;
};

SocketWatch::SocketWatch(asio::io_context& context) : context_(context), set_(context) {
  const int set = epoll_create1(EPOLL_CLOEXEC);
  boost::system::error_code ignored;
  if (set >= 0) set_.assign(set, ignored);
  CurrentWatch() = this;
}

SocketWatch::~SocketWatch() { CurrentWatch() = nullptr; }

SocketWatch* SocketWatch::Current() { return CurrentWatch(); }

int SocketWatch::Wait(Fiber& fiber, int fd, int events, int timeout_ms) {
  // A busy thread has usually served what was queued before the fiber by the time the server
  // answers: one turn of the queue and a look at the socket then save arming it, the set's
  // report, the timer and a second turn.
  asio::post(fiber.yield);
  fiber.Resumed();
  if (const int ready = base::PollSocket(fd, events, 0); ready != 0) return ready;
  const LentTimer timer(*this);
  Waiter waiter{events, 0, &*timer};
  if (!set_.is_open() || !Arm(set_.native_handle(), fd, EpollEvents(events), &waiter)) {
    return base::PollSocket(fd, events, timeout_ms);
  }
  // However the wait ends (a fiber may also be unwound inside it), a socket that did not fire
  // is disarmed, so that a later event names no waiter. An event already pending in the set is
  // dropped too: the set looks again at what is armed when it reports.
  struct Armed {
    SocketWatch& watch;
    int fd;
    const Waiter& waiter;
    ~Armed() {
      if (waiter.ready != 0) return;
      Arm(watch.set_.native_handle(), fd, EPOLLONESHOT, nullptr);
      // With nothing armed the watch stops listening, so it keeps no loop from running out of
      // work.
      if (--watch.armed_ == 0) {
        boost::system::error_code ignored;
        watch.set_.cancel(ignored);
      }
    }
  } armed{*this, fd, waiter};
  ++armed_;
  Listen();
  // Woken by Harvest cancelling the timer, or by the timer running out.
  fiber.SleepOn(*timer, std::chrono::milliseconds(timeout_ms));
  return waiter.ready;
}

void SocketWatch::Listen() {
  if (listening_ || armed_ == 0) return;
  listening_ = true;
  set_.async_wait(asio::posix::descriptor_base::wait_read,
                  [this, alive = std::weak_ptr<void>(alive_)](boost::system::error_code error) {
                    // A watch destroyed with its loop stopped cancels its wait too.
                    if (alive.expired()) return;
                    listening_ = false;
                    if (!error) Harvest();
                    Listen();
                  });
}

// Harvest empties the set's ready list: the loop reports the set only when the list goes from
// empty to not empty, so whatever is left behind would never be reported.
void SocketWatch::Harvest() {
  constexpr int kBatch = 64;
  epoll_event events[kBatch];
  int count;
  do {
    count = epoll_wait(set_.native_handle(), events, kBatch, 0);
    for (int i = 0; i < count; ++i) {
      auto* waiter = static_cast<Waiter*>(events[i].data.ptr);
      if (waiter == nullptr) continue;
      waiter->ready = ReadyEvents(events[i].events, waiter->asked);
      --armed_;
      waiter->timer->cancel();
    }
  } while (count == kBatch || (count < 0 && errno == EINTR));
}

int WaitForSocket(int fd, int events, int timeout_ms) {
  Fiber* fiber = Fiber::Current();
  SocketWatch* watch = SocketWatch::Current();
  if (fiber == nullptr || !fiber->OnItsStack() || watch == nullptr) {
    return base::PollSocket(fd, events, timeout_ms);
  }
  return watch->Wait(*fiber, fd, events, timeout_ms);
}

}  // namespace web
