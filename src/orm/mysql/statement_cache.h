#pragma once

#include <mysql.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.h"
#include "orm/mysql/prepared_statement.h"
#include "orm/value.h"

namespace orm {

// StatementCache keeps a connection's prepared statements by their text, so that a statement
// the connection runs again is only executed: one round trip instead of a prepare, an execute
// and a close. It holds at most kCapacity statements and closes the least recently used one to
// make room. Should a server refuse a statement because its limit of prepared statements
// (max_prepared_stmt_count) is taken, the connections of this process stop keeping statements:
// kept ones would hold the server's slots for good and the statements of other connections
// would go on failing.
class StatementCache {
 public:
  static constexpr std::size_t kCapacity = 64;

  explicit StatementCache(MYSQL* mysql) : mysql_(mysql) {}

  // Run prepares sql unless it is kept, executes it with params bound to its placeholders in
  // order and reads its whole result. A statement whose run failed is closed.
  base::Result<StatementResult> Run(std::string_view sql, std::span<const Value> params);

 private:
  struct Entry {
    std::unique_ptr<PreparedStatement> statement;
    std::uint64_t last_use = 0;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };

  // Get is the statement kept for sql, prepared now when there is none.
  base::Result<PreparedStatement*> Get(std::string_view sql);
  void EvictLeastRecentlyUsed();

  MYSQL* mysql_;
  std::unordered_map<std::string, Entry, TextHash, std::equal_to<>> statements_;
  std::uint64_t uses_ = 0;
};

}  // namespace orm
