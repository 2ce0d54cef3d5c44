#include "web/transport/connection_limit.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>

namespace web {
namespace {

constexpr std::size_t kReservedDescriptors = 256;
constexpr std::size_t kDescriptorsPerConnection = 2;
constexpr std::size_t kReservedMappings = 4096;
constexpr std::size_t kMappingsPerConnection = 2;
// Linux's ceiling on open files (fs.nr_open), standing in for an unlimited limit.
constexpr std::size_t kUnlimitedDescriptors = 1 << 20;
// What Linux has allowed by default for years, when the setting cannot be read.
constexpr std::size_t kDefaultMaxMapCount = 65530;

// Share is what is left of a limit for connections once the process's own part is kept: the
// reserve, or a quarter of a small limit.
std::size_t Share(std::size_t limit, std::size_t reserve, std::size_t per_connection) {
  return (limit - std::min(reserve, limit / 4)) / per_connection;
}

}  // namespace

std::size_t ConnectionLimitFor(std::size_t descriptors, std::size_t mappings) {
  return std::max<std::size_t>(
      1, std::min(Share(descriptors, kReservedDescriptors, kDescriptorsPerConnection),
                  Share(mappings, kReservedMappings, kMappingsPerConnection)));
}

std::size_t DerivedConnectionLimit() {
  rlimit files{};
  std::size_t descriptors = kUnlimitedDescriptors;
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < kUnlimitedDescriptors) {
    descriptors = files.rlim_cur;
  }
  std::size_t mappings = 0;
  if (!(std::ifstream("/proc/sys/vm/max_map_count") >> mappings) || mappings == 0) {
    mappings = kDefaultMaxMapCount;
  }
  return ConnectionLimitFor(descriptors, mappings);
}

}  // namespace web
