/*
 * Keeps a data source's addresses in written order, each with the time its demotion ends. Failures
 * and successes only move that time; the order to try is worked out afresh from a copy on each
 * request, so sorting needs no lock.
 */
#include "orm/mysql/address_order.h"

#include <algorithm>

namespace orm {

AddressOrder::AddressOrder(const DataSource& source, std::chrono::milliseconds demotion)
    : demotion_(demotion) {
  entries_.push_back({source.address, {}});
  for (const std::string& address : source.more_addresses) entries_.push_back({address, {}});
}

std::vector<std::string> AddressOrder::Current(Clock::time_point now) {
  std::vector<Entry> entries;
  {
    std::lock_guard lock(mutex_);
    entries = entries_;
  }
  // Addresses free to go first all count as held until the epoch, so they keep their order.
  for (Entry& entry : entries) {
    // Without this, an address whose hold has run out would still sort behind those that never
    // failed.
    if (entry.held_until <= now) entry.held_until = {};
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.held_until < b.held_until; });
  std::vector<std::string> order;
  order.reserve(entries.size());
  for (Entry& entry : entries) order.push_back(std::move(entry.address));
  return order;
}

void AddressOrder::Demote(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  for (Entry& entry : entries_) {
    // A further failure restarts the hold from now; an address not in the list changes nothing.
    if (entry.address == address) entry.held_until = now + demotion_;
  }
}

void AddressOrder::Restore(const std::string& address) {
  std::lock_guard lock(mutex_);
  for (Entry& entry : entries_) {
    if (entry.address == address) entry.held_until = {};
  }
}

}  // namespace orm
