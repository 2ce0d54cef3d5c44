#pragma once

#include <mysql.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.h"
#include "orm/mysql/prepared_statement.h"

namespace orm {

// StatementCache keeps a connection's prepared statements by their text, so that a statement
// the connection runs again is only executed: one round trip instead of a prepare, an execute
// and a close. It holds at most kCapacity statements and closes the least recently used one to
// make room, which keeps a site that builds many texts within the server's limit of prepared
// statements.
class StatementCache {
 public:
  static constexpr std::size_t kCapacity = 64;

  explicit StatementCache(MYSQL* mysql) : mysql_(mysql) {}

  // Get is the statement prepared for sql, prepared now when the cache has none.
  base::Result<PreparedStatement*> Get(std::string_view sql);
  // Forget closes the statement of sql, if any.
  void Forget(std::string_view sql);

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

  void EvictLeastRecentlyUsed();

  MYSQL* mysql_;
  std::unordered_map<std::string, Entry, TextHash, std::equal_to<>> statements_;
  std::uint64_t uses_ = 0;
};

}  // namespace orm
