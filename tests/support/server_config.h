#pragma once

#include <map>
#include <string>

namespace testing_support {

// ServerConfig is the configuration written to conf/config.ini of a run directory: values as
// TOML strings, integers and GoMaxProcs as TOML integers. Its keys and first values come from
// server_config.ini, which the benchmarks read too.
struct ServerConfig {
  std::map<std::string, std::string> values;
  std::map<std::string, long long> integers;
  long long go_max_procs = 2;

  // Template returns the configuration of server_config.ini as it stands; it throws
  // std::runtime_error when the file cannot be read or holds a line it does not understand.
  static ServerConfig Template();
  // Defaults returns the template on a free port.
  static ServerConfig Defaults();
  // ToToml renders GoMaxProcs, then the values and the integers, each in key order.
  std::string ToToml() const;
};

}  // namespace testing_support
