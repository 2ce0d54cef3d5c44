#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "orm/data_source.h"

namespace orm {

// AddressOrder is the order in which a pool's new connections try the data source's addresses:
// as written, except that an address whose connection failed goes to the back for a while, so
// that the connections after it do not wait on a node that has just failed. Safe for
// concurrent use.
class AddressOrder {
 public:
  using Clock = std::chrono::steady_clock;

  // The addresses of the data source, held back for the demotion after each failure.
  AddressOrder(const DataSource& source, std::chrono::milliseconds demotion);
  AddressOrder(const AddressOrder&) = delete;
  AddressOrder& operator=(const AddressOrder&) = delete;

  // Current lists the addresses to try now: those not held back in the order written, then
  // those held back, the longest held first.
  std::vector<std::string> Current(Clock::time_point now);
  // Demote holds the address back from now on for the demotion.
  void Demote(const std::string& address, Clock::time_point now);
  // Restore ends the address's demotion, as a connection opened on it has.
  void Restore(const std::string& address);

 private:
  struct Entry {
    std::string address;
    // Not before this is the address tried first again; the epoch when it never failed.
    Clock::time_point held_until;
  };

  const std::chrono::milliseconds demotion_;
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace orm
