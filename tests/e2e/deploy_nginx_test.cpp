// The nginx site of deploy/nginx in front of two test servers: TLS with HTTP/2, the
// forwarding headers, the redirect to HTTPS and, with its snippet, the static trees.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "conf/config.h"
#include "support/child_process.h"
#include "support/run_dir.h"
#include "support/server_process.h"

namespace {

using testing_support::ChildProcess;
using testing_support::FindOnPath;
using testing_support::FreePort;
using testing_support::ProgramRun;
using testing_support::ReadFile;
using testing_support::RunDir;
using testing_support::RunProgram;
using testing_support::ServerConfig;
using testing_support::TestServer;
using testing_support::WaitUntilAccepting;

constexpr auto kTimeout = std::chrono::seconds(20);
const std::string kDeployDir = std::string(TRELLIS_SOURCE_DIR) + "/deploy/nginx";
const std::string kUnitFile = std::string(TRELLIS_SOURCE_DIR) + "/deploy/systemd/trellis@.service";
// The port of the first upstream server, which is also that instance's name in the unit.
const std::string kFirstInstance = "8081";

// UnitSettings returns the values of a directive of the unit file, in order.
std::vector<std::string> UnitSettings(const std::string& directive) {
  std::vector<std::string> values;
  std::istringstream unit(ReadFile(kUnitFile));
  for (std::string line; std::getline(unit, line);) {
    if (line.starts_with(directive + "=")) values.push_back(line.substr(directive.size() + 1));
  }
  return values;
}

// UnitEnvironment is what the unit's Environment= lines give an instance.
std::map<std::string, std::string> UnitEnvironment() {
  std::map<std::string, std::string> environment;
  for (const std::string& setting : UnitSettings("Environment")) {
    const auto equals = setting.find('=');
    environment[setting.substr(0, equals)] = setting.substr(equals + 1);
  }
  return environment;
}

// Replace replaces the first occurrence of from, which must be there.
void Replace(std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << "deploy/nginx lacks " << from;
  text.replace(at, from.size(), to);
}

// Answer is what curl received: the status line's protocol and status, headers and body.
struct Answer {
  std::string protocol;
  int status = 0;
  std::string headers;
  std::string body;
};

Answer Curl(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"curl", "-s", "-i", "--max-time", "10"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ProgramRun run = RunProgram(argv, kTimeout);
  Answer answer;
  const auto end = run.out.find("\r\n\r\n");
  answer.headers = run.out.substr(0, end);
  answer.body = end == std::string::npos ? "" : run.out.substr(end + 4);
  std::smatch status;
  if (std::regex_search(answer.headers, status, std::regex("^(HTTP/[0-9.]+) (\\d+)"))) {
    answer.protocol = status[1];
    answer.status = std::stoi(status[2]);
  }
  return answer;
}

// NginxSite runs nginx with the deployed site, its upstream pointed at the servers, its ports
// and certificate made for the test, and the static snippet included when asked.
class NginxSite {
 public:
  NginxSite(const std::vector<int>& upstream_ports, const std::string& run_dir, bool with_static)
      : https_port(FreePort()), http_port(FreePort()) {
    ::chmod(dir_.Path().c_str(), 0755);  // the workers run as an unprivileged user
    const std::string key = dir_.Path() + "/site.key";
    const std::string cert = dir_.Path() + "/site.pem";
    ProgramRun made =
        RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                    "/CN=localhost", "-days", "1", "-keyout", key, "-out", cert},
                   kTimeout);
    EXPECT_EQ(made.status, 0) << "openssl could not make a certificate";

    std::string site = ReadFile(kDeployDir + "/trellis.conf");
    Replace(site, "127.0.0.1:" + kFirstInstance,
            "127.0.0.1:" + std::to_string(upstream_ports.at(0)));
    Replace(site, "127.0.0.1:8082", "127.0.0.1:" + std::to_string(upstream_ports.at(1)));
    Replace(site, "listen 80;", "listen 127.0.0.1:" + std::to_string(http_port) + ";");
    Replace(site, "listen [::]:80;", "");
    Replace(site, "listen 443 ssl http2;",
            "listen 127.0.0.1:" + std::to_string(https_port) + " ssl http2;");
    Replace(site, "listen [::]:443 ssl http2;", "");
    Replace(site, "/etc/ssl/certs/example.com.pem", cert);
    Replace(site, "/etc/ssl/private/example.com.key", key);
    if (with_static) {
      Replace(site, "    location / {",
              "    include snippets/trellis-static.conf;\n\n    location / {");
    }
    std::string static_snippet = ReadFile(kDeployDir + "/trellis-static.conf");
    Replace(static_snippet, "root " + DeployedRunDir() + ";", "root " + run_dir + ";");
    dir_.Write("snippets/trellis-static.conf", static_snippet);
    dir_.Write("snippets/trellis-proxy.conf", ReadFile(kDeployDir + "/trellis-proxy.conf"));
    dir_.Write("site.conf", site);
    dir_.Write("nginx.conf", "daemon off;\nworker_processes 1;\npid " + dir_.Path() +
                                 "/nginx.pid;\nerror_log " + dir_.Path() +
                                 "/error.log;\nevents { worker_connections 256; }\nhttp {\n"
                                 "  access_log off;\n  include /etc/nginx/mime.types;\n"
                                 "  include site.conf;\n}\n");
    nginx_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"nginx", "-p", dir_.Path(), "-c", dir_.Path() + "/nginx.conf",
                                 "-e", dir_.Path() + "/error.log"},
        dir_.Path() + "/stdout.log", dir_.Path() + "/stderr.log");
    EXPECT_TRUE(WaitUntilAccepting(https_port)) << "nginx did not start: " << Log();
  }

  std::string Log() const {
    return ReadFile(dir_.Path() + "/stderr.log") + ReadFile(dir_.Path() + "/error.log");
  }

  std::string Https(const std::string& target) const {
    return "https://localhost:" + std::to_string(https_port) + target;
  }

  // DeployedRunDir is the run directory of the unit's first instance, where the static
  // snippet's root must point for nginx to find the files that instance serves.
  static std::string DeployedRunDir() {
    std::vector<std::string> directories = UnitSettings("WorkingDirectory");
    EXPECT_EQ(directories.size(), 1u) << kUnitFile << " has no single WorkingDirectory";
    std::string directory = directories.empty() ? "" : directories.front();
    const auto instance = directory.find("%i");
    if (instance != std::string::npos) directory.replace(instance, 2, kFirstInstance);
    return directory;
  }

  const int https_port;
  const int http_port;

 private:
  RunDir dir_;
  std::unique_ptr<ChildProcess> nginx_;
};

// DeployNginxTest runs two test servers behind the site, each with the unit's environment.
class DeployNginxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FindOnPath("nginx").empty() && ::access("/usr/sbin/nginx", X_OK) != 0) {
      GTEST_SKIP() << "nginx is not installed; scripts/setup installs it";
    }
  }

  // Start starts the servers and nginx in front of them.
  void Start(bool with_static) {
    first_.emplace(ServerConfig::Defaults(), UnitEnvironment());
    second_.emplace(ServerConfig::Defaults(), UnitEnvironment());
    ::chmod(first_->dir.Path().c_str(), 0755);
    site_.emplace(std::vector<int>{first_->port, second_->port}, first_->dir.Path(), with_static);
  }

  // ReachedAnInstance reports whether either instance logged a request for the path.
  bool ReachedAnInstance(const std::string& path) const {
    const std::string started = "Started GET " + path + " for ";
    return first_->process.Stdout().find(started) != std::string::npos ||
           second_->process.Stdout().find(started) != std::string::npos;
  }

  std::optional<TestServer> first_;
  std::optional<TestServer> second_;
  std::optional<NginxSite> site_;
};

TEST_F(DeployNginxTest, ServesTheInstancesOverTlsWithHttp2) {
  Start(false);
  Answer answer = Curl({"-k", "--http2", site_->Https("/test")});
  EXPECT_EQ(answer.protocol, "HTTP/2") << answer.headers << site_->Log();
  EXPECT_EQ(answer.status, 200) << answer.headers;
  EXPECT_EQ(answer.body, "This is a response");
}

TEST_F(DeployNginxTest, ForwardsTheVisitorsAddress) {
  Start(false);
  // The site listens on a port other than 443: the Host keeps it, as the visitor sent it.
  const std::string host = "localhost:" + std::to_string(site_->https_port);
  for (const char* protocol : {"--http1.1", "--http2"}) {
    Answer answer = Curl({"-k", protocol, site_->Https("/_test/deploy/forwarded")});
    EXPECT_EQ(answer.body, "X-Real-IP: 127.0.0.1\nX-Forwarded-Proto: https\nHost: " + host + "\n")
        << protocol << "\n"
        << answer.headers << site_->Log();
  }
}

// A form posted from a page of the site itself is same-origin, also on a port other than 443:
// its Origin carries the port, so the Host that reaches the instance must carry it too.
TEST_F(DeployNginxTest, SameOriginFormOnAnotherPortIsAccepted) {
  Start(false);
  const std::string site = "https://localhost:" + std::to_string(site_->https_port);
  struct {
    const char* name;
    std::string origin;
    int want_status;
  } cases[] = {
      {"same origin", site, 200},
      {"same host, default port", "https://localhost", 403},
      {"another site", "https://evil.example", 403},
  };
  for (const auto& c : cases) {
    for (const char* protocol : {"--http1.1", "--http2"}) {
      Answer answer = Curl({"-k", protocol, "-H", "Origin: " + c.origin, "--data", "name=x",
                            site_->Https("/_test/deploy/form")});
      EXPECT_EQ(answer.status, c.want_status) << c.name << " " << protocol << "\n"
                                              << answer.headers << "\n"
                                              << answer.body << site_->Log();
    }
  }
}

// nginx closes an idle upstream connection before the instance would: were both to close it
// at once, a request nginx had just sent on it would be lost and answered 502.
TEST_F(DeployNginxTest, UpstreamGivesUpIdleConnectionsFirst) {
  const std::string site = ReadFile(kDeployDir + "/trellis.conf");
  std::smatch upstream;
  ASSERT_TRUE(std::regex_search(site, upstream, std::regex("upstream trellis \\{([^}]*)\\}")));
  std::smatch timeout;
  const std::string block = upstream[1];
  ASSERT_TRUE(std::regex_search(block, timeout, std::regex("\n\\s*keepalive_timeout (\\d+)s;")))
      << "the upstream block sets no keepalive_timeout in seconds:\n"
      << block;
  const std::map<std::string, std::string> environment = UnitEnvironment();
  const auto set = environment.find("TRELLIS_IDLETIMEOUT");
  const long long idle =
      set == environment.end() ? conf::config{}.IdleTimeout : std::stoll(set->second);
  EXPECT_LT(std::stoll(timeout[1]), idle) << "nginx keeps idle connections as long as we do";
}

TEST_F(DeployNginxTest, PlainHttpIsSentToHttps) {
  Start(false);
  Answer answer = Curl({"http://localhost:" + std::to_string(site_->http_port) + "/test?x=1"});
  EXPECT_EQ(answer.status, 301) << answer.headers;
  EXPECT_TRUE(std::regex_search(answer.headers,
                                std::regex("\r\n[Ll]ocation: https://localhost/test\\?x=1")))
      << answer.headers;
}

TEST_F(DeployNginxTest, InstancesListenOnTheLoopbackOnly) {
  Start(false);
  for (const TestServer* server : {&*first_, &*second_}) {
    const std::string want = "[trellis] listening on 127.0.0.1:" + std::to_string(server->port);
    EXPECT_EQ(server->process.Stdout().rfind(want, 0), 0) << server->process.Stdout();
  }
}

TEST_F(DeployNginxTest, StaticSnippetAnswersFilesWithoutTheInstances) {
  Start(true);
  // Every instance serves the same release, as in production.
  for (TestServer* server : {&*first_, &*second_}) {
    server->dir.Write("public/site.css", "body { color: red; }\n");
    server->dir.Write("static/app.js", "console.log(1);\n");
    server->dir.Write("static/css/deep/theme.css", "p { margin: 0; }\n");
    server->dir.Write("public/both.txt", "from public\n");
    server->dir.Write("static/both.txt", "from static\n");
    server->dir.Write("public/page.html", "<p>page</p>\n");
  }
  struct Case {
    std::string target;
    int want_status;
    std::string want_body;
    bool want_instance;  // answered by an instance, which logs the request
  };
  const Case cases[] = {
      {"/site.css", 200, "body { color: red; }\n", false},
      {"/app.js", 200, "console.log(1);\n", false},
      {"/css/deep/theme.css", 200, "p { margin: 0; }\n", false},
      // A name in both trees: public/ wins, as in the server.
      {"/both.txt", 200, "from public\n", false},
      // An extension the snippet leaves to the instances: the same file, from an instance.
      {"/page.html", 200, "<p>page</p>\n", true},
      {"/test", 200, "This is a response", true},
  };
  for (const Case& c : cases) {
    Answer answer = Curl({"-k", site_->Https(c.target)});
    EXPECT_EQ(answer.status, c.want_status) << c.target << "\n" << answer.headers << site_->Log();
    EXPECT_EQ(answer.body, c.want_body) << c.target;
    EXPECT_EQ(ReachedAnInstance(c.target), c.want_instance)
        << "GET " << c.target << " reached an instance = " << !c.want_instance << "; want "
        << c.want_instance;
    if (!c.want_instance) {
      EXPECT_FALSE(std::regex_search(answer.headers, std::regex("\r\n[Xx]-[Aa]pp:")))
          << c.target << " carries our X-App header\n"
          << answer.headers;
    }
  }
  // A name that is in neither tree goes to an instance, which answers with its fallback page
  // (here none, since the run directory has no templates/404.html).
  Answer missing = Curl({"-k", site_->Https("/missing.css")});
  EXPECT_TRUE(ReachedAnInstance("/missing.css")) << missing.headers;
  EXPECT_TRUE(std::regex_search(missing.headers, std::regex("\r\n[Xx]-[Aa]pp: hello world")))
      << missing.headers;
}

}  // namespace
