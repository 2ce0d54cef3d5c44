#pragma once

#include <sys/types.h>

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "base/result.h"

namespace web {

// ByteSink is where a response's bytes go: the connection's socket, or memory in tests.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Write sends the pieces in order, as one gathered write where the sink can. A failure's code
  // is an errno value.
  virtual base::Result<void> Write(std::initializer_list<std::string_view> pieces) = 0;
  // SendFile sends count bytes of fd from offset; sent reports how many went out, also when it
  // fails.
  virtual base::Result<void> SendFile(int fd, off_t offset, std::size_t count,
                                      std::size_t& sent) = 0;
};

}  // namespace web
