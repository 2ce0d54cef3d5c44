#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "orm/keyset.h"
#include "orm/rows.h"
#include "orm/table_description.h"
#include "orm/value.h"

namespace orm {

// KeysetRows is a keyset page as rows, in the order asked for, with its cursors and total.
struct KeysetRows {
  std::vector<std::vector<std::optional<std::string>>> rows;
  std::optional<std::int64_t> before;
  std::optional<std::int64_t> after;
  std::optional<std::uint64_t> total;
};

// KeysetQuery is the one statement that reads a keyset page: the records past the cursor,
// nearest first, one more than the page holds (which tells whether a page follows), and the
// nearest record behind the cursor (which tells whether one comes before).
class KeysetQuery {
 public:
  // Plan checks the keyset (after or before, not both; a limit of at least 1) and writes the
  // statement for the table's primary key with condition's values bound where they belong.
  static base::Result<KeysetQuery> Plan(const TableDescription& table, const Keyset& keyset,
                                        std::string_view condition, std::span<const Value> params);

  const std::string& Sql() const { return sql_; }
  std::span<const Value> Params() const { return params_; }

  // Arrange makes the page of the statement's rows: in the order asked for, with the cursors of
  // the pages on either side; total is left to the caller.
  base::Result<KeysetRows> Arrange(Rows selected) const;

 private:
  KeysetQuery() = default;

  std::string sql_;
  std::vector<Value> params_;
  std::string table_name_;
  std::size_t key_index_ = 0;
  std::optional<std::int64_t> cursor_;
  std::int64_t limit_ = 0;
  bool toward_larger_ = true;
  bool ascending_ = true;
};

}  // namespace orm
