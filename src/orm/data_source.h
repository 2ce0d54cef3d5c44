#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace orm {

// DataSource is where and as whom the MySQL-client driver connects, read from a data source
// string "[PROTOCOL:ADDRESS[,OPTION]...*]DATABASE/USER/PASSWORD". Each option "addr=ADDRESS"
// names a further server of the same protocol, such as another node of a cluster; the other
// options apply to every address.
struct DataSource {
  // "tcp", "tcp4", "tcp6", "unix", or empty: then "tcp" when Address holds ":", else "unix".
  std::string protocol = "tcp";
  // host:port for TCP, the path of the server's socket file for "unix".
  std::string address = "127.0.0.1:3306";
  // The addresses of the "addr" options, in the order written: a connection is made to the
  // first of address and these that accepts it.
  std::vector<std::string> more_addresses;
  // The host:port a TCP connection is made from (option "laddr"); empty for the system's choice.
  std::string local_address;
  // The connect timeout (option "timeout"); zero for none.
  std::chrono::nanoseconds timeout{0};
  // How long the server may keep a statement waiting for its next bytes (option "readTimeout")
  // or keep its socket full (option "writeTimeout"); zero for none. Unset, the pool's limits
  // apply.
  std::optional<std::chrono::nanoseconds> read_timeout;
  std::optional<std::chrono::nanoseconds> write_timeout;
  // The wsrep_sync_wait bits a new connection to a cluster node sets (option "syncWait"): 1
  // makes each read wait until the node has applied every write committed before it anywhere
  // in the cluster. Zero leaves the node's setting.
  int sync_wait = 0;
  // The database selected at log-in; empty selects none.
  std::string database;
  std::string user;
  std::string password;

  friend bool operator==(const DataSource&, const DataSource&) = default;
};

// ParseDataSource reads a data source string. Without "*" the whole string is the database part
// and the protocol part takes its defaults. Errors: "Wrong protocol part of URI",
// "Unknown option: KEY", a duration error of a "timeout", "readTimeout" or "writeTimeout"
// option, "Missing address in option addr", "Option syncWait takes a number from 0 to 15: VALUE",
// "Wrong database part of URI".
base::Result<DataSource> ParseDataSource(std::string_view text);

}  // namespace orm
