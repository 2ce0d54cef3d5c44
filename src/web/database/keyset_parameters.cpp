#include "web/database/keyset_parameters.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "web/toolkit/query_values.h"

namespace web {
namespace {

// Cursor reads one cursor parameter: nullopt when it is absent, the id when it is one.
base::Result<std::optional<std::int64_t>> Cursor(const FormValues& query, std::string_view name) {
  const std::optional<std::string> text = query.Get(name);
  if (!text) return std::optional<std::int64_t>();
  std::int64_t id = 0;
  // from_chars takes no "+" and no blanks, and fails beyond the range of an id column.
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), id);
  if (error != std::errc() || end != text->data() + text->size() || id < 1) {
    return base::Error{std::string(name) + " must be a record id: a whole number from 1", 400};
  }
  return std::optional<std::int64_t>(id);
}

}  // namespace

base::Result<orm::Keyset> ReadKeyset(const Request& req, orm::Keyset keyset) {
  const FormValues query = QueryValues(req);
  base::Result<std::optional<std::int64_t>> after = Cursor(query, "after");
  if (!after) return after.Err();
  base::Result<std::optional<std::int64_t>> before = Cursor(query, "before");
  if (!before) return before.Err();
  if (*after && *before)
    return base::Error{"a page lies after a record or before one, not both", 400};
  keyset.after = *after;
  keyset.before = *before;
  return keyset;
}

}  // namespace web
