#include "web/transport/connection_registry.h"

#include <sys/socket.h>

namespace web {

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
