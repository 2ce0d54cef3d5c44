#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/result.h"
#include "orm/database_engine.h"
#include "orm/table_mapping.h"

namespace guestbook {

// GuestbookEntry is one signature in the guestbook, mapped to the table guestbook_entry.
struct GuestbookEntry {
  std::int64_t Id = 0;
  std::string Author;
  std::string Message;
  std::int64_t CreatedAt = 0;          // seconds since the Unix epoch
  std::optional<std::string> Picture;  // the generated name of its picture in UploadDir

  static constexpr std::string_view kRecordName = "GuestbookEntry";
  static constexpr auto kFields = std::tuple{
      orm::Field{"Id", &GuestbookEntry::Id},
      orm::Field{"Author", &GuestbookEntry::Author, "not null"},
      orm::Field{"Message", &GuestbookEntry::Message, "text not null"},
      orm::Field{"CreatedAt", &GuestbookEntry::CreatedAt, "not null"},
      orm::Field{"Picture", &GuestbookEntry::Picture},
  };

  // Insert adds the entry as a new row and sets its Id to the one the database picked; a write
  // the database refused for a deadlock or a certification conflict is tried again.
  base::Result<std::int64_t> Insert(orm::DatabaseEngine& db);
};

}  // namespace guestbook
