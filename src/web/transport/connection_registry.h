#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/intrusive/list.hpp>
#include <cstddef>
#include <optional>
#include <vector>

namespace web {

// ConnectionSlot is what the server and one of its connections share; both use it on the
// connection's thread only.
struct ConnectionSlot {
  // Set by the connection while it waits for the first byte of a request.
  bool idle = false;
  // Set by the server when it stops: the request in progress is finished, then the connection
  // closes.
  bool draining = false;
};

// ConnectionRegistry knows the server's open connections: how many there are across all
// threads, and per thread the slot and socket of each open one, so that a stop reaches every
// connection on the thread it runs on. Each thread's part is used on that thread only.
class ConnectionRegistry {
 public:
  explicit ConnectionRegistry(std::size_t threads) : threads_(threads) {}
  ConnectionRegistry(const ConnectionRegistry&) = delete;
  ConnectionRegistry& operator=(const ConnectionRegistry&) = delete;

  // Reservation counts one open connection from its accept until it is destroyed.
  class Reservation {
   public:
    explicit Reservation(ConnectionRegistry& registry) : registry_(&registry) {}
    Reservation(Reservation&& other) noexcept : registry_(other.registry_) {
      other.registry_ = nullptr;
    }
    Reservation& operator=(Reservation&&) = delete;
    ~Reservation();

   private:
    ConnectionRegistry* registry_;
  };

  // Member enters a connection in its thread's list for as long as it lives. A connection that
  // starts after its thread began draining starts with the draining mark.
  class Member : public boost::intrusive::list_base_hook<
                     boost::intrusive::link_mode<boost::intrusive::auto_unlink>> {
   public:
    Member(ConnectionRegistry& registry, std::size_t thread, boost::asio::ip::tcp::socket& socket);
    Member(const Member&) = delete;
    Member& operator=(const Member&) = delete;

    ConnectionSlot& Slot() { return slot_; }

   private:
    friend class ConnectionRegistry;
    ConnectionSlot slot_;
    boost::asio::ip::tcp::socket& socket_;
  };

  // Reserve counts a newly accepted connection unless `limit` are open already. Only the
  // accepting fiber calls it, so the count never passes the limit.
  std::optional<Reservation> Reserve(std::size_t limit);
  // Open is the number of connections counted now.
  std::size_t Open() const { return open_.load(std::memory_order_relaxed); }

  // Drain, on the thread's own context: marks the thread's connections draining, so that each
  // closes after the request in progress, and ends those that wait for a request.
  void Drain(std::size_t thread);
  // CutOff, on the thread's own context: shuts the socket of every connection of the thread
  // down, so that whatever waits on one fails.
  void CutOff(std::size_t thread);

 private:
  using MemberList = boost::intrusive::list<Member, boost::intrusive::constant_time_size<false>>;
  struct Thread {
    MemberList members;
    bool draining = false;
  };

  std::vector<Thread> threads_;
  std::atomic<std::size_t> open_{0};
};

}  // namespace web
