#include "orm/data_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace orm {
namespace {

using std::chrono::seconds;

std::string Show(const DataSource& source) {
  std::ostringstream out;
  out << "{protocol \"" << source.protocol << "\" address \"" << source.address << "\" laddr \""
      << source.local_address << "\" more addresses {";
  for (const std::string& address : source.more_addresses) out << " \"" << address << "\"";
  out << " } timeout " << source.timeout.count() << "ns";
  if (source.read_timeout) out << " readTimeout " << source.read_timeout->count() << "ns";
  if (source.write_timeout) out << " writeTimeout " << source.write_timeout->count() << "ns";
  out << " syncWait " << source.sync_wait << " database \"" << source.database << "\" user \""
      << source.user << "\" password \"" << source.password << "\"}";
  return out.str();
}

// Reads the value only on success and the error only on failure, so it can be called on either
// outcome.
std::string Show(const base::Result<DataSource>& got) {
  return got ? Show(*got) : "error \"" + got.Err().message + "\"";
}

// Source is a parsed data source with the protocol defaults and the given database part.
DataSource Source(std::string database, std::string user, std::string password) {
  // Only the database part is set; protocol, address and the rest keep what DataSource starts
  // with. The case "db/user/pass" thus also checks that a string without a protocol part leaves
  // those defaults alone.
  DataSource source;
  source.database = std::move(database);
  source.user = std::move(user);
  source.password = std::move(password);
  return source;
}

DataSource Source(std::string protocol, std::string address, std::string local_address,
                  std::chrono::nanoseconds timeout, std::string password = "pass") {
  DataSource source = Source("db", "user", std::move(password));
  source.protocol = std::move(protocol);
  source.address = std::move(address);
  source.local_address = std::move(local_address);
  source.timeout = timeout;
  return source;
}

// WithMoreAddresses is the source with the further addresses of "addr" options.
DataSource WithMoreAddresses(DataSource source, std::vector<std::string> addresses) {
  source.more_addresses = std::move(addresses);
  return source;
}

// WithWireOptions is the source with the options of the wire and the cluster.
DataSource WithWireOptions(DataSource source, std::optional<std::chrono::nanoseconds> read,
                           std::optional<std::chrono::nanoseconds> write, int sync_wait) {
  source.read_timeout = read;
  source.write_timeout = write;
  source.sync_wait = sync_wait;
  return source;
}

TEST(ParseDataSourceTest, ReadsValidStrings) {
  const struct {
    std::string input;
    DataSource want;
  } tests[] = {
      {"db/user/pass", Source("db", "user", "pass")},
      {"//", Source("", "", "")},
      {"db/user/pa/ss", Source("db", "user", "pa/ss")},
      {"tcp:db.example:3306*db/user/pass", Source("tcp", "db.example:3306", "", seconds(0))},
      {"tcp6:[::1]:3306*db/user/pass", Source("tcp6", "[::1]:3306", "", seconds(0))},
      {"unix:/run/mysqld/mysqld.sock*db/user/pass",
       Source("unix", "/run/mysqld/mysqld.sock", "", seconds(0))},
      {":127.0.0.1:3306*db/user/pass", Source("", "127.0.0.1:3306", "", seconds(0))},
      {"tcpx:h:1*db/user/pass", Source("tcpx", "h:1", "", seconds(0))},
      {"tcp:h:1,laddr=10.0.0.1:0,timeout=1m30s*db/user/pass",
       Source("tcp", "h:1", "10.0.0.1:0", seconds(90))},
      {"tcp:h:1,timeout=5s,timeout=7s*db/user/pass", Source("tcp", "h:1", "", seconds(7))},
      {"tcp:h:1,timeout=0*db/user/pass", Source("tcp", "h:1", "", seconds(0))},
      {"tcp:h:1,laddr*db/user/pass", Source("tcp", "h:1", "true", seconds(0))},
      {"tcp:h:1*db/user/pa*ss", Source("tcp", "h:1", "", seconds(0), "pa*ss")},
      // Every "addr" adds a further address, in the order written, options between them or not.
      {"tcp:h:1,addr=h:2*db/user/pass",
       WithMoreAddresses(Source("tcp", "h:1", "", seconds(0)), {"h:2"})},
      {"tcp:h:1,addr=h:2,timeout=2s,addr=h:3,addr=h:2*db/user/pass",
       WithMoreAddresses(Source("tcp", "h:1", "", seconds(2)), {"h:2", "h:3", "h:2"})},
      {"unix:/a.sock,addr=/b.sock*db/user/pass",
       WithMoreAddresses(Source("unix", "/a.sock", "", seconds(0)), {"/b.sock"})},
      // The limits on the wire and the cluster's sync wait; zero is a limit of its own (none).
      {"tcp:h:1,readTimeout=2s,writeTimeout=500ms*db/user/pass",
       WithWireOptions(Source("tcp", "h:1", "", seconds(0)), seconds(2),
                       std::chrono::milliseconds(500), 0)},
      {"tcp:h:1,readTimeout=0*db/user/pass",
       WithWireOptions(Source("tcp", "h:1", "", seconds(0)), seconds(0), std::nullopt, 0)},
      {"tcp:h:1,syncWait*db/user/pass",
       WithWireOptions(Source("tcp", "h:1", "", seconds(0)), std::nullopt, std::nullopt, 1)},
      {"tcp:h:1,syncWait=15,syncWait=3*db/user/pass",
       WithWireOptions(Source("tcp", "h:1", "", seconds(0)), std::nullopt, std::nullopt, 3)},
      {"tcp:h:1,syncWait=0*db/user/pass", Source("tcp", "h:1", "", seconds(0))},
      {"tcp6:[::1]:1,addr=[::1]:2*db/user/pass",
       WithMoreAddresses(Source("tcp6", "[::1]:1", "", seconds(0)), {"[::1]:2"})},
  };
  for (const auto& test : tests) {
    const base::Result<DataSource> got = ParseDataSource(test.input);
    EXPECT_TRUE(got && *got == test.want) << "ParseDataSource(\"" << test.input
                                          << "\") = " << Show(got) << "; want " << Show(test.want);
  }
}

TEST(ParseDataSourceTest, RefusesInvalidStrings) {
  const struct {
    std::string input;
    std::string want;
  } tests[] = {
      {"", "Wrong database part of URI"},
      {"db/user", "Wrong database part of URI"},
      {"tcp:h:1*db", "Wrong database part of URI"},
      {"tcph*db/user/pass", "Wrong protocol part of URI"},
      // Without a protocol part, a "*" in the password starts the database part.
      {"db/user/pa*ss", "Wrong protocol part of URI"},
      {"tcp:h:1,compress*db/user/pass", "Unknown option: compress"},
      {"tcp:h:1,compress=1*db/user/pass", "Unknown option: compress"},
      {"tcp:h:1,*db/user/pass", "Unknown option: "},
      {"tcp:h:1,timeout=5*db/user/pass", "time: missing unit in duration 5"},
      {"tcp:h:1,timeout=5x*db/user/pass", "time: unknown unit x in duration 5x"},
      {"tcp:h:1,timeout*db/user/pass", "time: invalid duration true"},
      {"tcp:h:1,addr=*db/user/pass", "Missing address in option addr"},
      {"tcp:h:1,addr*db/user/pass", "Missing address in option addr"},
      {"tcp:h:1,addr=h:2,addr=*db/user/pass", "Missing address in option addr"},
      {"tcp:h:1,readTimeout=5*db/user/pass", "time: missing unit in duration 5"},
      {"tcp:h:1,writeTimeout=1q*db/user/pass", "time: unknown unit q in duration 1q"},
      {"tcp:h:1,readtimeout=1s*db/user/pass", "Unknown option: readtimeout"},
      {"tcp:h:1,syncWait=16*db/user/pass", "Option syncWait takes a number from 0 to 15: 16"},
      {"tcp:h:1,syncWait=-1*db/user/pass", "Option syncWait takes a number from 0 to 15: -1"},
      {"tcp:h:1,syncWait=on*db/user/pass", "Option syncWait takes a number from 0 to 15: on"},
      {"tcp:h:1,syncWait=*db/user/pass", "Option syncWait takes a number from 0 to 15: "},
      // Options are read before the database part.
      {"tcp:h:1,bad*db", "Unknown option: bad"},
  };
  for (const auto& test : tests) {
    const base::Result<DataSource> got = ParseDataSource(test.input);
    EXPECT_TRUE(!got && got.Err().message == test.want)
        << "ParseDataSource(\"" << test.input << "\") = " << Show(got) << "; want error \""
        << test.want << "\"";
  }
}

}  // namespace
}  // namespace orm
