#pragma once

#include <cstddef>

namespace web {

// ConnectionLimitFor is how many client connections a process may hold open when it may have
// `descriptors` files open and `mappings` memory mappings: a share of each is kept for the
// listener, the logs, the database and the rest of the process; each connection may hold a
// file it serves besides its socket, and its stack takes two mappings (the stack and its guard
// page). It is at least 1.
std::size_t ConnectionLimitFor(std::size_t descriptors, std::size_t mappings);

// DerivedConnectionLimit is ConnectionLimitFor the process's open-file limit and the kernel's
// limit on mappings (vm.max_map_count).
std::size_t DerivedConnectionLimit();

}  // namespace web
