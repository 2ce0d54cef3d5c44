#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/result.h"
#include "orm/database_engine.h"
#include "orm/table_mapping.h"

namespace starter {

// Note is one note left on the home page, a row of the table note.
struct Note {
  std::int64_t Id = 0;
  std::string Text;
  std::int64_t CreatedAt = 0;  // seconds since the Unix epoch

  static constexpr std::string_view kRecordName = "Note";
  static constexpr auto kFields = std::tuple{
      orm::Field{"Id", &Note::Id},
      orm::Field{"Text", &Note::Text, "text not null"},
      orm::Field{"CreatedAt", &Note::CreatedAt, "not null"},
  };

  // Latest returns at most limit notes, newest first.
  static base::Result<std::vector<Note>> Latest(orm::DatabaseEngine& db, std::int64_t limit);
};

}  // namespace starter
