#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace orm {

// KeyOrder is the order of a page's items by primary key.
enum class KeyOrder { kAscending, kDescending };

// Keyset asks for one page of records read by their primary key: those whose keys are above
// after, or below before, or, with neither, the first ones in the order. The page holds the at
// most limit records nearest the cursor, in the order given; with total set, it also counts the
// records of every page.
struct Keyset {
  std::optional<std::int64_t> after = std::nullopt;
  std::optional<std::int64_t> before = std::nullopt;
  std::int64_t limit = 20;
  KeyOrder order = KeyOrder::kAscending;
  bool total = false;
};

// KeysetPage is one page of records and the cursors of its neighbours: before is the Keyset
// before of the page of smaller keys, after the Keyset after of the page of larger keys, each
// nullopt when no record lies there. An empty page has neither. total is the number of records
// of every page when it was asked for.
template <class Record>
struct KeysetPage {
  std::vector<Record> items;
  std::optional<std::int64_t> before;
  std::optional<std::int64_t> after;
  std::optional<std::uint64_t> total;
};

}  // namespace orm
