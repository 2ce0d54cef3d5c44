#include "web/transport/connection_registry.h"

#include <malloc.h>
#include <sys/socket.h>

#include <chrono>

namespace web {
namespace {

// At most this often the allocator is asked to give memory back.
constexpr std::chrono::seconds kReleaseInterval(1);

// ReleaseFreedMemory runs when the last open connection has gone. A connection's state lives on
// the heap while it waits for a request, and the allocator keeps what a burst of them freed for
// itself: the server then holds it, idle, for good. Asked at most once a second, so that one
// client connecting and leaving again and again costs nothing that counts.
void ReleaseFreedMemory() {
  static std::atomic<std::chrono::steady_clock::rep> last_release{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  auto last = last_release.load(std::memory_order_relaxed);
  if (now - last < std::chrono::steady_clock::duration(kReleaseInterval).count()) return;
  if (!last_release.compare_exchange_strong(last, now, std::memory_order_relaxed)) return;
  ::malloc_trim(0);
}

}  // namespace

ConnectionRegistry::Reservation::~Reservation() {
  if (registry_ != nullptr && registry_->open_.fetch_sub(1, std::memory_order_relaxed) == 1) {
    ReleaseFreedMemory();
  }
}

ConnectionRegistry::Member::Member(ConnectionRegistry& registry, std::size_t thread,
                                   boost::asio::ip::tcp::socket& socket)
    : socket_(socket) {
  Thread& own = registry.threads_[thread];
  slot_.draining = own.draining;
  own.members.push_back(*this);
}

std::optional<ConnectionRegistry::Reservation> ConnectionRegistry::Reserve(std::size_t limit) {
  if (open_.load(std::memory_order_relaxed) >= limit) return std::nullopt;
  open_.fetch_add(1, std::memory_order_relaxed);
  return Reservation(*this);
}

void ConnectionRegistry::Drain(std::size_t thread) {
  Thread& own = threads_[thread];
  own.draining = true;
  for (Member& member : own.members) {
    member.slot_.draining = true;
    if (member.slot_.idle) {
      boost::system::error_code ignored;
      member.socket_.cancel(ignored);
    }
  }
}

void ConnectionRegistry::CutOff(std::size_t thread) {
  for (Member& member : threads_[thread].members) {
    boost::system::error_code ignored;
    member.socket_.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    member.socket_.cancel(ignored);
  }
}

}  // namespace web
