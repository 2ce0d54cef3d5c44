#pragma once

#include <mysql.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "orm/backend.h"
#include "orm/data_source.h"
#include "orm/mysql/address_order.h"
#include "orm/mysql/non_blocking_call.h"
#include "orm/mysql/statement_cache.h"
#include "orm/network_failure.h"
#include "orm/rows.h"
#include "orm/statement_result.h"
#include "orm/value.h"

namespace orm {

// Connection is one logged-in MySQL client connection. Every round trip goes through the client
// library's non-blocking interface and the installed socket waiter. A connection is used by one
// task at a time.
class Connection final : public BackendConnection {
 public:
  using Clock = std::chrono::steady_clock;

  // A lent connection to a cluster node asks the node whether it is still ready at most this
  // often.
  static constexpr std::chrono::seconds kReadyCheckInterval{1};

  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Open connects as the data source says, logs in (selecting the database when it is not
  // empty), runs "SET NAMES utf8mb4", confirms that a cluster node is ready to serve and sets
  // the data source's wsrep_sync_wait on a cluster node. It tries the data source's addresses
  // in the order written, or in the order's current one, demoting there each that fails and
  // restoring the one that passes, and connects to the first that passes all of these; when
  // every one fails, the error names each address with its reason, and its code is a server's
  // refusal, or a wait that ran out of time, when any server was reached. Each wait on the
  // wire, the handshake's included, is bounded by the data source's read or write timeout.
  static base::Result<std::unique_ptr<Connection>> Open(const DataSource& source,
                                                        AddressOrder* order = nullptr);

  // RunPlain sends the complete text as one query and reads its whole result.
  base::Result<StatementResult> RunPlain(std::string_view sql) override;
  // RunPrepared prepares the text on the server, executes it with the values for its "?"
  // placeholders in order and reads its whole result. The prepared statement is kept for the
  // next run of the same text on this connection; one that failed is closed.
  base::Result<StatementResult> RunPrepared(std::string_view sql,
                                            std::span<const Value> params) override;

  // QuoteLiteral writes text as a quoted MySQL string literal, escaped for this connection.
  std::string QuoteLiteral(std::string_view text) override;

  // Broken says whether the connection failed on the client side (a lost server, a protocol
  // error, a wait past its limit), was ended by the server or reached a cluster node that
  // refuses statements, and must not be used again.
  bool Broken() const override { return broken_; }
  // NodeFailed says whether the connection broke because its server did (stopped answering
  // within the limits, went away mid-statement, stopped serving as a cluster node), so that
  // the server's other connections are suspect too.
  bool NodeFailed() const { return node_failed_; }
  // Alive checks, without a round trip, that an idle connection has not been closed by the
  // server and has nothing unread.
  bool Alive() const;
  // StillReady checks that a cluster node still serves (wsrep_ready ON, in the primary
  // component), with one round trip when the last check is kReadyCheckInterval old, and none on
  // a server without cluster replication. A node that does not is left broken.
  bool StillReady(Clock::time_point now);

  // The address the connection was opened on, whether that is a further address of the data
  // source rather than its first, and when it was opened.
  const std::string& Address() const { return address_; }
  bool OnFurtherAddress() const { return further_address_; }
  Clock::time_point OpenedAt() const { return opened_at_; }

 private:
  Connection(MYSQL* mysql, const DataSource& source, const std::string& address);

  // OpenAt opens a connection to one of the data source's addresses.
  static base::Result<std::unique_ptr<Connection>> OpenAt(const DataSource& source,
                                                          const std::string& address);
  // ConfirmReady fails with ER_UNKNOWN_COM_ERROR when the server is a cluster node not yet
  // ready for statements, and notes whether it is a cluster node; a server without cluster
  // replication costs one round trip.
  base::Result<void> ConfirmReady();
  // NodeReady asks a cluster node whether it serves: ready, in the primary component.
  base::Result<bool> NodeReady();

  // LastError is the client's last error, through Failure.
  base::Error LastError();
  // Failure words a wait that ran out of time as such, names the server in a client-side
  // failure after log-in, and leaves the connection broken when the error breaks it.
  base::Error Failure(base::Error error);

  MYSQL* mysql_;
  // Destroyed after the connection is closed, which leaves its statements for the client to
  // free without a word to the server (the server drops them with the session).
  StatementCache statements_;
  const std::string address_;
  const bool further_address_;
  const Clock::time_point opened_at_ = Clock::now();
  // The limits of the waits the client leaves unbounded, and the wait that ran out of time,
  // which breaks the connection.
  WireWatch watch_;
  bool cluster_node_ = false;
  Clock::time_point ready_checked_ = opened_at_;
  bool logged_in_ = false;
  bool broken_ = false;
  bool node_failed_ = false;
};

}  // namespace orm
