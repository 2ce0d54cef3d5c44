#include "web/transport/connection_limit.h"

#include <gtest/gtest.h>

namespace web {
namespace {

TEST(ConnectionLimitFor, KeepsRoomForTheRestOfTheProcess) {
  struct {
    std::size_t descriptors;
    std::size_t mappings;
    std::size_t want;
  } cases[] = {
      {1024, 65530, 384},  // a file beside each socket, 256 descriptors kept
      {20000, 65530, 9872},
      {1048576, 65530, 30717},  // the mappings run out first: two for each stack
      {1048576, 262144, 129024},
      {64, 65530, 24},  // a small table keeps a quarter
      {1, 1, 1},
      {0, 0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConnectionLimitFor(c.descriptors, c.mappings), c.want)
        << "ConnectionLimitFor(" << c.descriptors << ", " << c.mappings << ")";
  }
}

}  // namespace
}  // namespace web
