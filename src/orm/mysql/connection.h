#pragma once

#include <mysql.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "orm/data_source.h"
#include "orm/mysql/statement_cache.h"
#include "orm/mysql/statement_result.h"
#include "orm/rows.h"
#include "orm/value.h"

namespace orm {

// Connection is one logged-in MySQL client connection. Every round trip goes through the client
// library's non-blocking interface and the installed socket waiter. A connection is used by one
// task at a time.
class Connection {
 public:
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Open connects as the data source says, logs in (selecting the database when it is not
  // empty), runs "SET NAMES utf8mb4" and confirms that a cluster node is ready to serve. It
  // tries the data source's addresses in order and connects to the first that passes all of
  // these; when every one fails, the error names each address with its reason, and its code is
  // a server's refusal when any server was reached.
  static base::Result<std::unique_ptr<Connection>> Open(const DataSource& source);

  // RunPlain sends the complete text as one query and reads its whole result.
  base::Result<StatementResult> RunPlain(std::string_view sql);
  // RunPrepared prepares the text on the server, executes it with the values for its "?"
  // placeholders in order and reads its whole result. The prepared statement is kept for the
  // next run of the same text on this connection; one that failed is closed.
  base::Result<StatementResult> RunPrepared(std::string_view sql, std::span<const Value> params);

  // QuoteLiteral writes text as a quoted MySQL string literal, escaped for this connection.
  std::string QuoteLiteral(std::string_view text);

  // Broken says whether the connection failed on the client side (a lost server, a protocol
  // error), was ended by the server or reached a cluster node that refuses statements, and
  // must not be used again.
  bool Broken() const { return broken_; }
  // Alive checks, without a round trip, that an idle connection has not been closed by the
  // server and has nothing unread.
  bool Alive() const;

 private:
  explicit Connection(MYSQL* mysql) : mysql_(mysql), statements_(mysql) {}

  // OpenAt opens a connection to one of the data source's addresses.
  static base::Result<std::unique_ptr<Connection>> OpenAt(const DataSource& source,
                                                          const std::string& address);
  // ConfirmReady fails with ER_UNKNOWN_COM_ERROR when the server is a cluster node not yet
  // ready for statements; a server without cluster replication costs one round trip.
  base::Result<void> ConfirmReady();

  base::Error LastError();

  MYSQL* mysql_;
  // Destroyed after the connection is closed, which leaves its statements for the client to
  // free without a word to the server (the server drops them with the session).
  StatementCache statements_;
  bool broken_ = false;
};

// IsNetworkFailure says whether a client error number means the server could not be reached or
// the connection broke: the address did not resolve, the server refused or was unreachable, or
// it went away.
bool IsNetworkFailure(int code);

}  // namespace orm
