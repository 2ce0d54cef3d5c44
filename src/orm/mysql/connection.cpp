#include "orm/mysql/connection.h"

#include <errmsg.h>
#include <mysqld_error.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <optional>
#include <vector>

#include "orm/duration.h"

namespace orm {
namespace {

// Endpoint is where the client library connects: host and port for TCP, a socket path for
// "unix".
struct Endpoint {
  unsigned int protocol = MYSQL_PROTOCOL_TCP;
  std::string host;
  unsigned int port = 0;
  std::string socket;
  std::string bind_host;
};

// SplitHostPort splits "host:port" or "[v6-host]:port" at its last ":".
std::optional<std::pair<std::string, std::string>> SplitHostPort(std::string_view address) {
  const std::size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = address.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return std::pair{std::string(host), std::string(address.substr(colon + 1))};
}

// ResolveEndpoint reads one of the data source's addresses.
base::Result<Endpoint> ResolveEndpoint(const DataSource& source, const std::string& address) {
  std::string protocol = source.protocol;
  if (protocol.empty()) {
    protocol = address.find(':') != std::string::npos ? "tcp" : "unix";
  }
  Endpoint endpoint;
  if (protocol == "unix") {
    endpoint.protocol = MYSQL_PROTOCOL_SOCKET;
    endpoint.host = "localhost";
    endpoint.socket = address;
    return endpoint;
  }
  if (protocol != "tcp" && protocol != "tcp4" && protocol != "tcp6") {
    return base::Error{"unknown network " + protocol};
  }
  const auto host_port = SplitHostPort(address);
  if (!host_port) return base::Error{"address " + address + ": missing port in address"};
  const std::string& port = host_port->second;
  const auto [end, failure] =
      std::from_chars(port.data(), port.data() + port.size(), endpoint.port);
  if (failure != std::errc() || end != port.data() + port.size() || endpoint.port > 65535) {
    return base::Error{"address " + address + ": invalid port"};
  }
  endpoint.host = host_port->first.empty() ? "localhost" : host_port->first;
  if (!source.local_address.empty()) {
    // The client library binds the local address only; the system picks the local port.
    const auto local = SplitHostPort(source.local_address);
    endpoint.bind_host = local ? local->first : source.local_address;
  }
  return endpoint;
}

// A timeout in whole seconds, rounded up, as the client library takes it; 0 for none.
unsigned int WholeSeconds(std::chrono::nanoseconds timeout) {
  if (timeout <= std::chrono::nanoseconds(0)) return 0;
  return static_cast<unsigned int>(std::chrono::ceil<std::chrono::seconds>(timeout).count());
}

// A wait's limit in milliseconds, as the socket waiter takes it; longer than about 24 days is as
// good as none and is cut to that.
int WaitMilliseconds(unsigned int seconds) {
  return static_cast<int>(std::min<unsigned int>(seconds, INT_MAX / 1000) * 1000);
}

struct ResultDeleter {
  void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};

bool IsClientError(int code) {
  return (code >= CR_MIN_ERROR && code <= CR_MAX_ERROR) || (code >= 5000 && code < 6000);
}

// BreaksConnection says whether an error leaves the connection unfit for further statements:
// any client-side failure, a wait past its limit (worded as the server's own network timeouts),
// and the server errors that end its session or refuse every statement on it. A cluster node cut
// off from the cluster's majority fails the write it was replicating with ER_ERROR_DURING_COMMIT
// and then answers every statement with ER_UNKNOWN_COM_ERROR
// ("WSREP has not yet prepared node for application use") until it is back; a new connection
// may reach another node.
bool BreaksConnection(int code) {
  return IsClientError(code) || code == ER_NET_READ_INTERRUPTED ||
         code == ER_NET_WRITE_INTERRUPTED || code == ER_UNKNOWN_COM_ERROR ||
         code == ER_ERROR_DURING_COMMIT || code == ER_SERVER_SHUTDOWN ||
         code == ER_CONNECTION_KILLED;
}

// FailsNode says whether an error that breaks a connection tells of its server rather than of
// the connection alone: the server stopped answering, went away in the middle of a statement,
// is shutting down, or is a cluster node that stopped serving. A server that closed an idle
// connection, or a connection killed on its own, says nothing about the others.
bool FailsNode(int code) {
  return code == ER_NET_READ_INTERRUPTED || code == ER_NET_WRITE_INTERRUPTED ||
         code == CR_SERVER_LOST || code == CR_SERVER_LOST_EXTENDED || code == ER_SERVER_SHUTDOWN ||
         code == ER_UNKNOWN_COM_ERROR || code == ER_ERROR_DURING_COMMIT;
}

}  // namespace

Connection::~Connection() {
  RunNonBlocking(
      mysql_, [&] { return mysql_close_start(mysql_); },
      [&](int ready) { return mysql_close_cont(mysql_, ready); });
}

Connection::Connection(MYSQL* mysql, const DataSource& source, const std::string& address)
    : mysql_(mysql),
      statements_(mysql),
      address_(address),
      further_address_(address != source.address) {
  WatchWaits(mysql_, &watch_);
}

base::Result<std::unique_ptr<Connection>> Connection::Open(const DataSource& source,
                                                           AddressOrder* order) {
  std::vector<std::string> addresses;
  if (order != nullptr) {
    addresses = order->Current(Clock::now());
  } else {
    addresses.push_back(source.address);
    addresses.insert(addresses.end(), source.more_addresses.begin(), source.more_addresses.end());
  }
  base::Error failed;
  for (const std::string& address : addresses) {
    base::Result<std::unique_ptr<Connection>> opened = OpenAt(source, address);
    if (opened) {
      if (order != nullptr) order->Restore(address);
      return opened;
    }
    if (order != nullptr) order->Demote(address, Clock::now());
    if (addresses.size() == 1) return opened;
    if (failed.message.empty()) {
      failed = base::Error{
          "orm: no address accepted the connection: " + address + ": " + opened.Err().message,
          opened.Err().code};
      continue;
    }
    failed.message += "; " + address + ": " + opened.Err().message;
    // A refusal by a server that was reached, or one that stopped answering, outweighs the
    // servers that could not be reached: the pool tries again only when no server was reached.
    if (IsNetworkFailure(failed.code) && !IsNetworkFailure(opened.Err().code)) {
      failed.code = opened.Err().code;
    }
  }
  return failed;
}

base::Result<std::unique_ptr<Connection>> Connection::OpenAt(const DataSource& source,
                                                             const std::string& address) {
  base::Result<Endpoint> endpoint = ResolveEndpoint(source, address);
  if (!endpoint) return endpoint.Err();
  MYSQL* mysql = mysql_init(nullptr);
  if (mysql == nullptr) return base::Error{"orm: out of memory", CR_OUT_OF_MEMORY};
  std::unique_ptr<Connection> connection(new Connection(mysql, source, address));

  mysql_options(mysql, MYSQL_OPT_NONBLOCK, nullptr);
  // The handshake uses the character set "SET NAMES" selects, so that the client escapes
  // literals by the same rules the server reads them with. utf8mb4 is the whole of UTF-8;
  // MariaDB's "utf8" is the three-byte subset, which refuses characters beyond U+FFFF.
  mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  mysql_options(mysql, MYSQL_OPT_PROTOCOL, &endpoint->protocol);
  if (!endpoint->bind_host.empty())
    mysql_options(mysql, MYSQL_OPT_BIND, endpoint->bind_host.c_str());
  if (const unsigned int seconds = WholeSeconds(source.timeout); seconds > 0) {
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &seconds);
  }
  // The client bounds its waits for the socket by these once connected, and the watch bounds
  // the connect's and the greeting's; a wait that runs out fails the call.
  constexpr std::chrono::nanoseconds kNone{0};
  if (const unsigned int seconds = WholeSeconds(source.read_timeout.value_or(kNone)); seconds > 0) {
    mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &seconds);
    connection->watch_.read_limit_ms = WaitMilliseconds(seconds);
  }
  if (const unsigned int seconds = WholeSeconds(source.write_timeout.value_or(kNone));
      seconds > 0) {
    mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &seconds);
    connection->watch_.write_limit_ms = WaitMilliseconds(seconds);
  }

  const char* database = source.database.empty() ? nullptr : source.database.c_str();
  const char* socket = endpoint->socket.empty() ? nullptr : endpoint->socket.c_str();
  MYSQL* connected = nullptr;
  RunNonBlocking(
      mysql,
      [&] {
        return mysql_real_connect_start(&connected, mysql, endpoint->host.c_str(),
                                        source.user.c_str(), source.password.c_str(), database,
                                        endpoint->port, socket, 0);
      },
      [&](int ready) { return mysql_real_connect_cont(&connected, mysql, ready); });
  if (connected == nullptr) return connection->LastError();
  connection->logged_in_ = true;

  base::Result<StatementResult> names = connection->RunPlain("SET NAMES utf8mb4");
  if (!names) return names.Err();
  if (base::Result<void> ready = connection->ConfirmReady(); !ready) return ready.Err();
  if (connection->cluster_node_ && source.sync_wait > 0) {
    base::Result<StatementResult> synced =
        connection->RunPlain("SET SESSION wsrep_sync_wait = " + std::to_string(source.sync_wait));
    if (!synced) return synced.Err();
  }
  return connection;
}

base::Result<void> Connection::ConfirmReady() {
  base::Result<StatementResult> replicated = RunPlain("SELECT @@global.wsrep_on");
  if (!replicated) {
    // A server built without cluster replication does not know the variable.
    if (replicated.Err().code == ER_UNKNOWN_SYSTEM_VARIABLE) return {};
    return replicated.Err();
  }
  if (replicated->rows.rows.at(0).at(0) != "1") return {};
  cluster_node_ = true;
  // A cluster node takes log-ins before it may serve statements, while it joins and while it is
  // cut off from the cluster's majority; the status read costs about a millisecond, once per
  // new connection and once a second per lent connection, and only on a cluster node.
  base::Result<bool> ready = NodeReady();
  if (!ready) return ready.Err();
  if (*ready) return {};
  return base::Error{"WSREP has not yet prepared node for application use", ER_UNKNOWN_COM_ERROR};
}

base::Result<bool> Connection::NodeReady() {
  base::Result<StatementResult> status =
      RunPlain("SHOW GLOBAL STATUS WHERE Variable_name IN ('wsrep_ready', 'wsrep_cluster_status')");
  if (!status) return status.Err();
  bool ready = false;
  bool primary = false;
  for (const auto& row : status->rows.rows) {
    if (row.at(0) == "wsrep_ready") ready = row.at(1) == "ON";
    if (row.at(0) == "wsrep_cluster_status") primary = row.at(1) == "Primary";
  }
  return ready && primary;
}

bool Connection::StillReady(Clock::time_point now) {
  if (!cluster_node_ || now - ready_checked_ < kReadyCheckInterval) return true;
  ready_checked_ = now;
  base::Result<bool> ready = NodeReady();
  if (ready && *ready) return true;
  broken_ = true;
  node_failed_ = true;
  return false;
}

base::Result<StatementResult> Connection::RunPlain(std::string_view sql) {
  int failed = 0;
  RunNonBlocking(
      mysql_, [&] { return mysql_real_query_start(&failed, mysql_, sql.data(), sql.size()); },
      [&](int ready) { return mysql_real_query_cont(&failed, mysql_, ready); });
  if (failed) return LastError();

  MYSQL_RES* stored = nullptr;
  RunNonBlocking(
      mysql_, [&] { return mysql_store_result_start(&stored, mysql_); },
      [&](int ready) { return mysql_store_result_cont(&stored, mysql_, ready); });
  const std::unique_ptr<MYSQL_RES, ResultDeleter> result(stored);
  if (result == nullptr) {
    if (mysql_field_count(mysql_) != 0) return LastError();
    return StatementResult{{}, mysql_affected_rows(mysql_)};
  }

  StatementResult answer;
  const unsigned int count = mysql_num_fields(result.get());
  const MYSQL_FIELD* fields = mysql_fetch_fields(result.get());
  for (unsigned int i = 0; i < count; ++i) answer.rows.columns.emplace_back(fields[i].name);
  // The result is stored on the client, so reading its rows makes no round trip.
  while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
    const unsigned long* lengths = mysql_fetch_lengths(result.get());
    std::vector<std::optional<std::string>>& values = answer.rows.rows.emplace_back(count);
    for (unsigned int i = 0; i < count; ++i) {
      if (row[i] != nullptr) values[i].emplace(row[i], lengths[i]);
    }
  }
  return answer;
}

base::Result<StatementResult> Connection::RunPrepared(std::string_view sql,
                                                      std::span<const Value> params) {
  base::Result<StatementResult> result = statements_.Run(sql, params);
  if (!result) return Failure(std::move(result).Err());
  return result;
}

std::string Connection::QuoteLiteral(std::string_view text) {
  std::string quoted(text.size() * 2 + 3, '\0');
  quoted[0] = '\'';
  const unsigned long length =
      mysql_real_escape_string(mysql_, quoted.data() + 1, text.data(), text.size());
  quoted.resize(length + 1);
  quoted.push_back('\'');
  return quoted;
}

bool Connection::Alive() const {
  char byte = 0;
  const ssize_t received =
      recv(static_cast<int>(mysql_get_socket(mysql_)), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

base::Error Connection::LastError() {
  return Failure({mysql_error(mysql_), static_cast<int>(mysql_errno(mysql_))});
}

base::Error Connection::Failure(base::Error error) {
  if (watch_.timed_out_status != 0) {
    // The client reports a wait past its limit as a lost connection; the operator needs to
    // know which server stopped answering and after how long. These codes are not network
    // failures, so the pool does not try a frozen server again and again.
    const std::string limit = DurationText(std::chrono::milliseconds(watch_.timed_out_ms));
    if (!logged_in_ && (watch_.timed_out_status & MYSQL_WAIT_WRITE)) {
      error = {"orm: connecting to " + address_ + " took longer than " + limit,
               ER_NET_WRITE_INTERRUPTED};
    } else if (watch_.timed_out_status & MYSQL_WAIT_READ) {
      error = {"orm: the server at " + address_ + " sent nothing for " + limit +
                   (logged_in_ ? "" : " of the handshake"),
               ER_NET_READ_INTERRUPTED};
    } else {
      error = {"orm: the server at " + address_ + " took nothing for " + limit,
               ER_NET_WRITE_INTERRUPTED};
    }
  } else if (logged_in_ && IsClientError(error.code)) {
    error.message += " (server " + address_ + ")";
  }
  if (BreaksConnection(error.code)) broken_ = true;
  if (FailsNode(error.code)) node_failed_ = true;
  return error;
}

}  // namespace orm
