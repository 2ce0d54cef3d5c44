#include "web/pipeline/service_registry.h"

#include <cstddef>

namespace web {

void ServiceRegistry::Restore(std::size_t index, const ServiceEntry& shadowed) {
  // Provisions end newest first, so the entry is where it was made; one ended out of order can
  // have moved it.
  if (index >= entries_.size() || !(*entries_[index].key == *shadowed.key)) {
    index = IndexOf(*shadowed.key);
    if (index == entries_.size()) return;
  }
  if (shadowed.value != nullptr) {
    entries_[index] = shadowed;
  } else if (index + 1 == entries_.size()) {
    entries_.pop_back();
  } else {
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  }
}

std::size_t ServiceRegistry::IndexOf(const TypeKey& key) const {
  std::size_t index = 0;
  while (index < entries_.size() && !(*entries_[index].key == key)) ++index;
  return index;
}

void* ServiceRegistry::Find(const TypeKey& key) const {
  std::size_t index = IndexOf(key);
  return index < entries_.size() ? entries_[index].value : nullptr;
}

}  // namespace web
