#pragma once

#include <map>
#include <memory>
#include <string>

#include "web/testkit/run_dir.h"
#include "web/testkit/scratch_database.h"
#include "web/testkit/server_process.h"
#include "web/testkit/site_settings.h"
#include "web/testkit/test_client.h"

namespace web::testkit {

// kRefusingDataSource is a data source whose server refuses at once (port 1 of the loopback),
// for a site started without its database.
inline constexpr char kRefusingDataSource[] = "tcp:127.0.0.1:1*site/site/none";

// ScratchSite runs a site's built executable for a test: in a run directory of its own (conf/,
// public/, static/, removed at the end), on a free port, on a scratch database of its own in the
// private MariaDB the test harness started. The constructor returns once the site
// accepts connections (it throws std::runtime_error with the site's output when it does not
// start); the destructor kills it.
class ScratchSite {
 public:
  // Environment are variables added to the site's environment (TRELLIS_MODE=production...).
  using Environment = std::map<std::string, std::string>;

  // The settings go over the defaults: EnvMode "test", GoMaxProcs 2, the port, DbDriver,
  // CookieName "session", a CookieSecret, and DbSource and DbSourceDevMode of the scratch
  // database. A DbSource among them is the site's (for DbSourceDevMode too) and no scratch
  // database is made.
  explicit ScratchSite(const std::string& executable, SiteSettings settings = {},
                       Environment environment = {});
  ScratchSite(const ScratchSite&) = delete;
  ScratchSite& operator=(const ScratchSite&) = delete;

  int Port() const { return port_; }
  // Client is a new test client of the site, with a cookie jar of its own.
  TestClient Client() const { return TestClient(port_); }
  // Database is the site's scratch database; it throws std::logic_error for a site given a
  // DbSource.
  ScratchDatabase& Database();
  const RunDir& Dir() const { return dir_; }
  ServerProcess& Process() { return *process_; }

 private:
  std::unique_ptr<ScratchDatabase> database_;
  RunDir dir_;
  int port_;
  std::unique_ptr<ServerProcess> process_;
};

}  // namespace web::testkit
