#include "web/transport/connection_timer.h"

#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>

namespace web {

namespace asio = boost::asio;

// State outlives the connection while a completion of its timer is pending, so that the
// completion never touches a socket that is gone.
struct ConnectionTimer::State {
  explicit State(asio::ip::tcp::socket& connection)
      : timer(connection.get_executor()), socket(&connection) {}

  asio::steady_timer timer;
  asio::ip::tcp::socket* socket;  // null once the connection has ended
  Clock::time_point deadline = Clock::time_point::max();
  bool waiting = false;
  bool expired = false;
  bool armed = false;
  unsigned generation = 0;  // tells the pending completion from ones that re-arming cut off
};

void ConnectionTimer::Fired(const std::shared_ptr<State>& state, unsigned generation) {
  if (state->socket == nullptr || generation != state->generation) return;
  state->armed = false;
  if (!state->waiting) return;
  if (state->deadline > Clock::now()) {
    Arm(state, state->deadline);
    return;
  }
  state->expired = true;
  boost::system::error_code ignored;
  state->socket->cancel(ignored);
}

void ConnectionTimer::Arm(const std::shared_ptr<State>& state, Clock::time_point at) {
  state->armed = true;
  unsigned generation = ++state->generation;
  state->timer.expires_at(at);
  state->timer.async_wait([state, generation](boost::system::error_code error) {
    if (!error) Fired(state, generation);
  });
}

ConnectionTimer::ConnectionTimer(asio::ip::tcp::socket& socket)
    : state_(std::make_shared<State>(socket)) {}

ConnectionTimer::~ConnectionTimer() {
  state_->socket = nullptr;
  if (state_->armed) state_->timer.cancel();
}

void ConnectionTimer::Begin(Clock::time_point deadline) {
  state_->waiting = true;
  state_->expired = false;
  state_->deadline = deadline;
  if (deadline == Clock::time_point::max()) return;
  if (!state_->armed || state_->timer.expiry() > deadline) Arm(state_, deadline);
}

void ConnectionTimer::End(boost::system::error_code& error) {
  state_->waiting = false;
  if (state_->expired && error == asio::error::operation_aborted) error = asio::error::timed_out;
  state_->expired = false;
}

}  // namespace web
