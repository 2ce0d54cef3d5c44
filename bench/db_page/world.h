#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>

#include "orm/table_mapping.h"

namespace db_page {

// kWorldRows is how many rows the table world holds; their ids run from 1 to kWorldRows.
inline constexpr std::int64_t kWorldRows = 10'000;

// World is one row of the table world: an id and a number the benchmark filled in at random.
struct World {
  std::int64_t Id = 0;
  std::int64_t RandomNumber = 0;

  static constexpr std::string_view kRecordName = "World";
  static constexpr auto kFields = std::tuple{
      orm::Field{"Id", &World::Id, "int"},
      orm::Field{"RandomNumber", &World::RandomNumber, "int not null"},
  };
};

}  // namespace db_page
