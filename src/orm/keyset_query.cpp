/*
 * Plans the statement for a keyset page and later turns its rows into that page. Plan checks the
 * request, fixes the direction of reading and binds the values; once the caller has run the
 * statement, Arrange uses the cursor, limit and direction remembered from Plan to separate the
 * page from the extra rows that only show whether neighbours exist. Direction of reading and order
 * of display are separate, so a page may be read downwards and shown upwards.
 */
#include "orm/keyset_query.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>
#include <utility>

#include "orm/record_statements.h"

namespace orm {
namespace {

// Gives nullopt for NULL, an out-of-range number or text with anything after the digits; Arrange
// turns that into an error.
std::optional<std::int64_t> KeyValue(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::int64_t key = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), key);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return key;
}

}  // namespace

base::Result<KeysetQuery> KeysetQuery::Plan(const TableDescription& table, const Keyset& keyset,
                                            std::string_view condition,
                                            std::span<const Value> params) {
  const ColumnDescription* key = table.PrimaryKey();
  if (key == nullptr) return base::Error{"orm: table " + table.name + " has no primary key"};
  if (keyset.after && keyset.before) {
    return base::Error{"orm: a keyset page lies after a key or before one, not both"};
  }
  // The largest int64 is refused because limit + 1 is bound below and would overflow.
  if (keyset.limit < 1 || keyset.limit == std::numeric_limits<std::int64_t>::max()) {
    return base::Error{"orm: a keyset page's limit " + std::to_string(keyset.limit) +
                       " is not a number of records"};
  }
  KeysetQuery query;
  query.table_name_ = table.name;
  // The key's position among the columns, which Arrange uses as an index into each row, so the
  // rows must keep the order of table.columns.
  query.key_index_ = static_cast<std::size_t>(key - table.columns.data());
  query.cursor_ = keyset.after ? keyset.after : keyset.before;
  query.limit_ = keyset.limit;
  query.ascending_ = keyset.order == KeyOrder::kAscending;
  // A cursor decides the direction whatever the order; without one, reading starts at the end the
  // order names.
  query.toward_larger_ = keyset.after || (!keyset.before && query.ascending_);
  query.sql_ =
      KeysetStatement(table, *key, condition, query.cursor_.has_value(), query.toward_larger_);
  std::vector<Value>& bound = query.params_;
  // Values are bound by position: condition's, the cursor, the limit plus one, then with a cursor
  // condition's and the cursor again for the part that looks behind it.
  bound.assign(params.begin(), params.end());
  if (query.cursor_) bound.emplace_back(*query.cursor_);
  bound.emplace_back(keyset.limit + 1);
  if (query.cursor_) {
    bound.insert(bound.end(), params.begin(), params.end());
    bound.emplace_back(*query.cursor_);
  }
  return query;
}

base::Result<KeysetRows> KeysetQuery::Arrange(Rows selected) const {
  std::vector<std::pair<std::int64_t, std::size_t>> beyond;  // key, row index
  bool any_behind = false;
  for (std::size_t i = 0; i < selected.rows.size(); ++i) {
    const std::optional<std::string>& text = selected.rows[i].at(key_index_);
    const std::optional<std::int64_t> key = KeyValue(text);
    if (!key) {
      return base::Error{"orm: a key of table " + table_name_ +
                         " that is no integer: " + text.value_or("NULL")};
    }
    // The cursor's own record counts as behind. With after 10, limit 2 and rows 10, 11, 12, 13,
    // row 10 sets any_behind and the other three go to beyond.
    if (cursor_ && (toward_larger_ ? *key <= *cursor_ : *key >= *cursor_)) {
      any_behind = true;
    } else {
      beyond.emplace_back(*key, i);
    }
  }
  // The parts of a UNION come in no promised order, so the page is put in order here.
  std::sort(beyond.begin(), beyond.end(), [this](const auto& a, const auto& b) {
    return toward_larger_ ? a.first < b.first : a.first > b.first;
  });
  // The rows are sorted nearest first, so the cut drops the farthest: 11 and 12 stay, and 13 only
  // proves that more follow.
  const bool more_beyond = beyond.size() > static_cast<std::size_t>(limit_);
  if (more_beyond) beyond.resize(static_cast<std::size_t>(limit_));

  KeysetRows page;
  if (!beyond.empty()) {
    const std::int64_t smallest = toward_larger_ ? beyond.front().first : beyond.back().first;
    const std::int64_t largest = toward_larger_ ? beyond.back().first : beyond.front().first;
    // In that example before becomes 11 and after 12. Reading toward smaller keys swaps the roles
    // of the two flags.
    if (toward_larger_ ? any_behind : more_beyond) page.before = smallest;
    if (toward_larger_ ? more_beyond : any_behind) page.after = largest;
  }
  // Must follow the cut and the cursors, which rely on nearest-first order. With before 10 and
  // ascending order, 9, 8 becomes 8, 9.
  if (ascending_ != toward_larger_) std::reverse(beyond.begin(), beyond.end());
  page.rows.reserve(beyond.size());
  for (const auto& [key, index] : beyond) page.rows.push_back(std::move(selected.rows[index]));
  return page;
}

}  // namespace orm
