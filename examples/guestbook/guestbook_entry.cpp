#include "examples/guestbook/guestbook_entry.h"

#include <charconv>

namespace guestbook {
namespace {

using Row = std::vector<std::optional<std::string>>;

std::int64_t ToInteger(const std::optional<std::string>& text) {
  std::int64_t value = 0;
  if (text) std::from_chars(text->data(), text->data() + text->size(), value);
  return value;
}

// FromRow reads a row selected with the columns id, author, message, created_at.
GuestbookEntry FromRow(const Row& row) {
  return GuestbookEntry{ToInteger(row[0]), row[1].value_or(""), row[2].value_or(""),
                        ToInteger(row[3])};
}

}  // namespace

base::Result<void> GuestbookEntry::Insert(orm::DatabaseEngine& db) const {
  base::Result<std::uint64_t> inserted =
      db.Exec("INSERT INTO `guestbook_entry` (`author`, `message`, `created_at`) VALUES (?, ?, ?)",
              Author, Message, CreatedAt);
  if (!inserted) return inserted.Err();
  return {};
}

base::Result<std::vector<GuestbookEntry>> GuestbookEntry::Latest(orm::DatabaseEngine& db,
                                                                 std::int64_t limit) {
  base::Result<orm::Rows> rows = db.Query(
      "SELECT `id`, `author`, `message`, `created_at` FROM `guestbook_entry` "
      "ORDER BY `id` DESC LIMIT ?",
      limit);
  if (!rows) return rows.Err();
  std::vector<GuestbookEntry> entries;
  for (const Row& row : rows->rows) entries.push_back(FromRow(row));
  return entries;
}

base::Result<std::optional<GuestbookEntry>> GuestbookEntry::Find(orm::DatabaseEngine& db,
                                                                 std::int64_t id) {
  base::Result<orm::Rows> rows = db.Query(
      "SELECT `id`, `author`, `message`, `created_at` FROM `guestbook_entry` WHERE `id` = ?", id);
  if (!rows) return rows.Err();
  if (rows->rows.empty()) return std::optional<GuestbookEntry>();
  return std::optional<GuestbookEntry>(FromRow(rows->rows.front()));
}

}  // namespace guestbook
