#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "orm/statement_result.h"
#include "orm/value.h"

// The database back end as the generic ORM sees it: connections that run statements, and a
// source that lends them. A back end (orm/mysql) implements these; the mapping, the records,
// the schema synchronisation and the transactions use nothing else of it.

namespace orm {

// BackendConnection is one logged-in connection of a back end, used by one task at a time.
class BackendConnection {
 public:
  BackendConnection() = default;
  BackendConnection(const BackendConnection&) = delete;
  BackendConnection& operator=(const BackendConnection&) = delete;
  virtual ~BackendConnection() = default;

  // RunPlain sends the complete text as one query and reads its whole result.
  virtual base::Result<StatementResult> RunPlain(std::string_view sql) = 0;
  // RunPrepared runs the text as a prepared statement with the values for its "?" placeholders
  // in order and reads its whole result.
  virtual base::Result<StatementResult> RunPrepared(std::string_view sql,
                                                    std::span<const Value> params) = 0;
  // QuoteLiteral writes text as a quoted string literal, escaped for this connection.
  virtual std::string QuoteLiteral(std::string_view text) = 0;
  // Broken says whether the connection failed and must not be used again.
  virtual bool Broken() const = 0;
};

class Backend;

// ConnectionLease is a connection a back end lent for a transaction; the back end has it back
// when the lease ends.
class ConnectionLease {
 public:
  ConnectionLease(Backend& backend, BackendConnection& connection)
      : backend_(&backend), connection_(&connection) {}
  ConnectionLease(ConnectionLease&& other) noexcept
      : backend_(other.backend_), connection_(other.connection_) {
    other.connection_ = nullptr;
  }
  ConnectionLease& operator=(ConnectionLease&&) = delete;
  ~ConnectionLease();

  // The lent connection.
  BackendConnection& operator*() const { return *connection_; }
  BackendConnection* operator->() const { return connection_; }

 private:
  Backend* backend_;
  BackendConnection* connection_;
};

// ConnectionWork refers to a callable, base::Result<StatementResult>(BackendConnection&), for
// the length of one call; it owns nothing and allocates nothing.
class ConnectionWork {
 public:
  template <class Work>
  ConnectionWork(Work& work)  // NOLINT(google-explicit-constructor): a parameter type only.
      : work_(&work), call_([](void* target, BackendConnection& connection) {
          return (*static_cast<Work*>(target))(connection);
        }) {}

  base::Result<StatementResult> operator()(BackendConnection& connection) const {
    return call_(work_, connection);
  }

 private:
  void* work_;
  base::Result<StatementResult> (*call_)(void*, BackendConnection&);
};

// Backend lends connections of one database, opening them on demand, and tries a statement
// again on another connection when the back end can tell that it never ran. Safe for concurrent
// use.
class Backend {
 public:
  Backend() = default;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;
  virtual ~Backend() = default;

  // RunPrepared runs one prepared statement on a lent connection, as BackendConnection's does.
  virtual base::Result<StatementResult> RunPrepared(std::string_view sql,
                                                    std::span<const Value> params) = 0;
  // Run calls work on a lent connection, tried again as RunPrepared is.
  virtual base::Result<StatementResult> Run(ConnectionWork work) = 0;
  // Begin runs "START TRANSACTION" as Run runs a statement and lends its connection for the
  // rest of the transaction, whose statements are not tried again.
  virtual base::Result<ConnectionLease> Begin() = 0;
  // Stop closes the idle connections, fails the callers waiting for one and makes every later
  // request for a connection fail.
  virtual void Stop() = 0;

 private:
  friend class ConnectionLease;
  // GiveBack takes back a connection lent by Begin.
  virtual void GiveBack(BackendConnection& connection) = 0;
};

inline ConnectionLease::~ConnectionLease() {
  if (connection_ != nullptr) backend_->GiveBack(*connection_);
}

}  // namespace orm
