// Hostile input against the built server: request smuggling basics, header injection through
// configuration and handler values, and a directory-traversal corpus.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/http_client.h"
#include "support/server_process.h"

namespace {

using testing_support::HttpClient;
using testing_support::ParsedResponse;
using testing_support::TestServer;
using namespace std::string_literals;

// The request that every smuggling attempt hides in its body; it must never be answered.
constexpr std::string_view kSmuggled = "GET /_test/hostile/smuggled HTTP/1.1\r\nHost: x\r\n\r\n";
// The request sent after each hostile one on the same connection.
constexpr std::string_view kMarker = "GET /_test/hostile/marker HTTP/1.1\r\nHost: x\r\n\r\n";

// The head of a raw answer, up to its blank line, split into lines.
std::vector<std::string> HeadLines(const std::string& raw) {
  std::string head = raw.substr(0, raw.find("\r\n\r\n"));
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= head.size();) {
    std::size_t end = std::min(head.find("\r\n", at), head.size());
    lines.push_back(head.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// ExpectOneLineFields checks that no header of the raw answer was split or smuggled in.
void ExpectOneLineFields(const std::string& raw, const std::string& context) {
  ASSERT_NE(raw.find("\r\n\r\n"), std::string::npos) << context << ": no complete head";
  for (const std::string& line : HeadLines(raw)) {
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << context << ": " << line;
    EXPECT_FALSE(line.starts_with("X-Injected")) << context << ": " << line;
  }
}

// RawGet sends one request that closes the connection and returns the raw answer.
std::string RawGet(int port, const std::string& target) {
  HttpClient client(port);
  client.Send("GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  return client.ReadAll();
}

class HostileInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new TestServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static TestServer* server_;
};
TestServer* HostileInput::server_ = nullptr;

TEST_F(HostileInput, SmugglingNeverDesyncsTheConnection) {
  // What follows the answer on the connection.
  enum After {
    kRefused,       // the answer says "Connection: close", and the connection ends
    kEnds,          // the connection ends, though the answer need not announce it
    kNextAnswered,  // the marker request is answered next
  };
  const std::string smuggled(kSmuggled);
  struct {
    const char* name;
    std::string request;  // followed on the connection by the marker request
    int want_status;
    std::string want_body;  // empty: not compared
    After want_after;
  } cases[] = {
      {"Content-Length and Transfer-Encoding",
       "POST /_test/hostile/body HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n"
       "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n" +
           smuggled,
       400, "", kRefused},
      {"Transfer-Encoding and Content-Length",
       "POST /_test/hostile/body HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
       "Content-Length: 60\r\n\r\n0\r\n\r\n" +
           smuggled,
       400, "", kRefused},
      {"two different Content-Length values",
       "POST /_test/hostile/body HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n"
       "Content-Length: " +
           std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled,
       400, "", kRefused},
      {"the same Content-Length twice",
       "POST /_test/hostile/body HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n"
       "Content-Length: 3\r\n\r\nabc",
       200, "body:abc", kNextAnswered},
      {"a chunk size that is no number",
       "POST /_test/hostile/body HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
       "zz\r\nabc\r\n0\r\n\r\n" +
           smuggled,
       400, "broken", kRefused},
      {"a chunk size beyond 64 bits",
       "POST /_test/hostile/body HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
       "10000000000000000\r\nabc\r\n0\r\n\r\n" +
           smuggled,
       400, "broken", kRefused},
      {"chunk data longer than its size",
       "POST /_test/hostile/body HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
       "3\r\nabc" +
           smuggled + "\r\n0\r\n\r\n",
       400, "broken", kRefused},
      {"a bare LF after a chunk size",
       "POST /_test/hostile/body HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
       "3\nabc\r\n0\r\n\r\n" +
           smuggled,
       400, "broken", kRefused},
      {"a trailer field longer than the parser holds",
       "POST /_test/hostile/body HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
       "3\r\nabc\r\n0\r\nX-Trailer: " +
           std::string(70000, 't') + "\r\n\r\n",
       400, "broken", kRefused},
      {"a bare LF after the request line", "GET /test HTTP/1.1\nHost: x\r\n\r\n", 400, "",
       kRefused},
      {"a bare LF between header lines", "GET /test HTTP/1.1\r\nHost: x\nX-A: 1\r\n\r\n", 400, "",
       kRefused},
      {"a bare LF ending the head", "GET /test HTTP/1.1\r\nHost: x\n\n" + smuggled, 400, "",
       kRefused},
      {"obs-fold, taken as one line",
       "GET /_test/hostile/echo-header HTTP/1.1\r\nHost: x\r\nX-Folded: one\r\n two\r\n\r\n", 200,
       "[one two]", kNextAnswered},
      {"obs-fold in Transfer-Encoding",
       "POST /_test/hostile/body HTTP/1.1\r\nHost: x\r\nTransfer-Encoding:\r\n chunked\r\n"
       "Content-Length: 3\r\n\r\nabc",
       400, "", kRefused},
      {"a NUL in a header value", "GET /test HTTP/1.1\r\nHost: x\r\nX-A: a\0b\r\n\r\n"s, 400, "",
       kRefused},
      {"a NUL in a header name", "GET /test HTTP/1.1\r\nHost: x\r\nX-\0A: b\r\n\r\n"s, 400, "",
       kRefused},
      {"a CR alone in a header value", "GET /test HTTP/1.1\r\nHost: x\r\nX-A: a\rb\r\n\r\n", 400,
       "", kRefused},
      {"a blank before the colon",
       "POST /_test/hostile/body HTTP/1.1\r\nHost: x\r\nTransfer-Encoding : chunked\r\n"
       "Content-Length: 3\r\n\r\nabc",
       400, "", kRefused},
      {"an unknown transfer coding",
       "POST /_test/hostile/body HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
       "0\r\n\r\n" +
           smuggled,
       501, "", kRefused},
      {"Transfer-Encoding in an HTTP/1.0 request",
       "POST /_test/hostile/body HTTP/1.0\r\nConnection: keep-alive\r\n"
       "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       200, "body:abc", kEnds},
      {"two Host headers", "GET /test HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400, "", kRefused},
  };
  for (const auto& c : cases) {
    HttpClient client(server_->port);
    client.Send(c.request + std::string(kMarker));
    ParsedResponse answer = client.Read();
    EXPECT_EQ(answer.status, c.want_status) << c.name;
    if (!c.want_body.empty()) {
      EXPECT_EQ(answer.body, c.want_body) << c.name;
    }
    if (c.want_after == kNextAnswered) {
      EXPECT_EQ(client.Read().body, "marker") << c.name << ": the next request was not answered";
      continue;
    }
    if (c.want_after == kRefused) {
      EXPECT_EQ(answer.headers.Get("Connection"), "close") << c.name;
    }
    EXPECT_EQ(client.ReadAll(), "") << c.name << ": more after the last answer";
    EXPECT_TRUE(client.Closed()) << c.name;
  }
  EXPECT_EQ(server_->process.Stdout().find("/_test/hostile/smuggled"), std::string::npos)
      << "a smuggled request reached the chain";
}

TEST_F(HostileInput, HandlerValuesNeverSplitAHeader) {
  std::string raw = RawGet(server_->port, "/_test/hostile/set-headers");
  ExpectOneLineFields(raw, "handler headers");
  EXPECT_NE(raw.find("\r\nX-Crlf: a  X-Injected: 1\r\n"), std::string::npos) << raw;
  EXPECT_NE(raw.find("\r\nX-Lf: b X-Injected: 2\r\n"), std::string::npos) << raw;
  EXPECT_NE(raw.find("\r\nX-Cr: c X-Injected: 3\r\n"), std::string::npos) << raw;

  // A request path comes back in a redirect's Location, percent-encoded.
  server_->dir.Mkdir("public/d\r\nX-Injected: 5");
  raw = RawGet(server_->port, "/d%0D%0AX-Injected:%205");
  ExpectOneLineFields(raw, "redirect");
  EXPECT_NE(raw.find("\r\nLocation: /d%0D%0AX-Injected:%205/\r\n"), std::string::npos) << raw;
}

TEST(HostileConfiguration, ConfigurationValuesNeverSplitAHeader) {
  testing_support::ServerConfig config = testing_support::ServerConfig::Defaults();
  // Written with TOML escapes, so that the decoded values hold the raw line breaks.
  for (const char* key : {"ServerAppTagline", "ServerAppName", "ServerAppVersion", "CookieName"}) {
    config.values.erase(key);
  }
  std::string text = config.ToToml() +
                     "ServerAppTagline = \"a\\r\\nX-Injected: 1\"\n"
                     "ServerAppName = \"trellis\\nX-Injected: 2\"\n"
                     "ServerAppVersion = \"1.0\\rX-Injected: 3\"\n"
                     "CookieName = \"c\\r\\nX-Injected: 4\"\n";
  testing_support::RunDir dir;
  dir.Write("conf/config.ini", text);
  dir.Write("static/only.txt", "only in static");
  int port = std::stoi(config.values["ServerPort"]);
  testing_support::ServerProcess::Options options;
  options.binary = TRELLIS_TEST_SERVER;
  options.port = port;
  testing_support::ServerProcess process(dir, options);

  for (const char* target : {"/test", "/only.txt", "/_test/session/set?k=v"}) {
    std::string raw = RawGet(port, target);
    ExpectOneLineFields(raw, target);
    EXPECT_NE(raw.find("\r\nX-App: a  X-Injected: 1\r\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("\r\nServer: trellis X-Injected: 2 1.0 X-Injected: 3\r\n"),
              std::string::npos)
        << raw;
  }
}

// OpenWatch records what is opened directly inside watched directories: the directory itself
// ("." in the result) or an entry that is not allowed.
class OpenWatch {
 public:
  OpenWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~OpenWatch() { ::close(fd_); }

  void Watch(const std::string& dir, std::set<std::string> allowed) {
    int watch = ::inotify_add_watch(fd_, dir.c_str(), IN_OPEN | IN_ACCESS);
    ASSERT_GE(watch, 0) << dir;
    watches_.push_back({watch, dir, std::move(allowed)});
  }

  std::vector<std::string> Forbidden() {
    std::vector<std::string> seen;
    alignas(inotify_event) char buffer[1 << 16];
    ssize_t length;
    while ((length = ::read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* at = buffer; at < buffer + length;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        at += sizeof(inotify_event) + event->len;
        if (event->mask & IN_Q_OVERFLOW) seen.push_back("(events lost)");
        for (const auto& watch : watches_) {
          if (watch.id != event->wd) continue;
          std::string name = event->len ? event->name : ".";
          if (!watch.allowed.contains(name)) seen.push_back(watch.dir + "/" + name);
        }
      }
    }
    return seen;
  }

 private:
  struct Watched {
    int id;
    std::string dir;
    std::set<std::string> allowed;
  };
  int fd_;
  std::vector<Watched> watches_;
};

// TraversalCorpus is the word lists of the wfuzz package (their {FILE} placeholder naming
// /etc/passwd), each entry once as it stands and once aimed at secret.txt, plus a few aimed at
// this run directory's own layout.
std::vector<std::string> TraversalCorpus() {
  const char* lists[] = {
      "/usr/share/wfuzz/wordlist/Injections/Traversal.txt",
      "/usr/share/wfuzz/wordlist/vulns/dirTraversal.txt",
      "/usr/share/wfuzz/wordlist/vulns/dirTraversal-nix.txt",
      "/usr/share/wfuzz/wordlist/vulns/dirTraversal-win.txt",
  };
  auto replace_all = [](std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
      text.replace(at, from.size(), to);
    }
    return text;
  };
  std::set<std::string> entries = {
      "/../secret.txt",       "/../conf/config.ini",         "/../public-private/secret.txt",
      "/%2e%2e/secret.txt",   "/..%2fconf%2fconfig.ini",     "/static/../../secret.txt",
      "//../secret.txt",      "/templates/../../secret.txt", "/.%2e/.%2e/secret.txt",
      "/%2e%2e%5csecret.txt", "/..%00/secret.txt",           "/docs/../../../secret.txt",
  };
  for (const char* list : lists) {
    std::ifstream in(list);
    EXPECT_TRUE(in) << list << " is missing: scripts/setup installs the wfuzz package";
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line.starts_with('#')) continue;
      std::string entry = replace_all(line, "{FILE}", "etc/passwd");
      if (!entry.starts_with('/')) entry.insert(0, "/");
      entries.insert(entry);
      for (const char* target : {"etc/passwd", "etc/shadow", "etc/hosts", "boot.ini"}) {
        entries.insert(replace_all(entry, target, "secret.txt"));
      }
    }
  }
  return {entries.begin(), entries.end()};
}

TEST(HostileTraversal, NothingOutsideTheServedDirectoriesIsRead) {
  const std::string secret = "traversal-secret-5d2e81";
  testing_support::ServerConfig config = testing_support::ServerConfig::Defaults();
  config.values["CookieSecret"] = secret;
  TestServer server(config);
  server.dir.Write("secret.txt", secret);
  server.dir.Write("public-private/secret.txt", secret);
  server.dir.Write("public/index.html", "<p>public</p>");
  server.dir.Write("public/docs/readme.txt", "readme");
  server.dir.Write("static/templates/404.html", "<p>not found</p>");
  std::string passwd_line;
  std::getline(std::ifstream("/etc/passwd"), passwd_line);

  // Only the served trees and the server's own log files may be opened in the run directory.
  OpenWatch watch;
  watch.Watch(server.dir.Path(), {"public", "static", "stdout.log", "stderr.log"});
  watch.Watch(server.dir.Path() + "/conf", {});
  watch.Watch(server.dir.Path() + "/public-private", {});

  std::vector<std::string> corpus = TraversalCorpus();
  std::unique_ptr<HttpClient> client;
  for (const std::string& target : corpus) {
    if (!client) client = std::make_unique<HttpClient>(server.port);
    ParsedResponse response = client->Request("GET", target);
    EXPECT_EQ(response.body.find(secret), std::string::npos) << target;
    if (!passwd_line.empty()) {
      EXPECT_EQ(response.body.find(passwd_line), std::string::npos) << target;
    }
    EXPECT_NE(response.status, 500) << target;
    if (response.headers.Get("Connection") == "close") client.reset();
  }
  EXPECT_EQ(watch.Forbidden(), std::vector<std::string>{});
  EXPECT_EQ(server.process.Stderr().find("panic"), std::string::npos) << server.process.Stderr();
  std::cout << "traversal inputs tried: " << corpus.size() << "\n";
}

// ResidentKiB returns the resident memory of a process (VmRSS) in KiB.
long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

TEST(HostileHeads, UnfinishedHeadsHoldBoundedMemory) {
  TestServer server;
  long baseline = ResidentKiB(server.process.Pid());
  // Each head needs a 1 MiB buffer; the process's 64 MiB budget holds 64 of them.
  constexpr int kConnections = 150;
  constexpr int kHeld = 64;
  const std::string head = "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(900 << 10, 'a');
  std::vector<std::unique_ptr<HttpClient>> clients;
  for (int i = 0; i < kConnections; ++i) {
    clients.push_back(std::make_unique<HttpClient>(server.port));
    try {
      clients.back()->Send(head);
    } catch (const std::exception&) {
      // A refused head may be closed on before all of it is sent.
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  long held = ResidentKiB(server.process.Pid());
  // A head of ordinary size is served while the budget is spent.
  EXPECT_EQ(testing_support::Get(server.port, "/_test/hostile/marker").body, "marker");
  int refused = 0;
  for (auto& client : clients) {
    std::string answer = client->ReadAll(std::chrono::milliseconds(50));
    if (answer.starts_with("HTTP/1.1 431 ")) ++refused;
  }
  EXPECT_GE(refused, kConnections - kHeld) << "heads refused";
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's own bookkeeping makes resident memory meaningless
  EXPECT_LT(held - baseline, 110 << 10)
      << "KiB more resident memory with " << kConnections << " unfinished 900 KiB heads";
#endif
  std::cout << "unfinished 900 KiB heads: " << refused << " of " << kConnections
            << " refused; resident memory " << baseline << " KiB, then " << held << " KiB\n";
}

TEST(HostileBodies, UnendingChunkFramingIsRefused) {
  TestServer server;
  // Each case is the start of a chunked body, then a piece of framing sent over and over that
  // never ends the chunk-size line or the trailer section it belongs to.
  struct {
    const char* name;
    std::string start;
    std::string piece;
  } cases[] = {
      {"a chunk extension", "1;ext=", std::string(64 << 10, 'e')},
      {"a chunk size of leading zeros", "", std::string(64 << 10, '0')},
      {"a trailer field value", "3\r\nabc\r\n0\r\nX-Trailer: ", std::string(64 << 10, 't')},
      {"trailer fields", "3\r\nabc\r\n0\r\n",
       [] {
         std::string fields;
         while (fields.size() < (64 << 10)) fields += "X-T: t\r\n";
         return fields;
       }()},
  };
  // Far more than the loopback's socket buffers take in, and than the bound on memory below.
  constexpr std::size_t kOffered = 32 << 20;
  for (const auto& c : cases) {
    [[maybe_unused]] const long baseline = ResidentKiB(server.process.Pid());
    HttpClient client(server.port);
    client.Send(
        "POST /_test/hostile/body HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" +
        c.start);
    try {
      for (std::size_t sent = 0; sent < kOffered; sent += c.piece.size()) client.Send(c.piece);
    } catch (const std::exception&) {
      // The server closed on us once it had answered.
    }
    [[maybe_unused]] const long after = ResidentKiB(server.process.Pid());
    // Answered at once, not at the read limit for the rest of the framing.
    std::string answer = client.ReadAll();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 ")) << c.name << ": " << answer.substr(0, 80);
    EXPECT_TRUE(answer.ends_with("broken")) << c.name;
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(after - baseline, 8 << 10) << c.name << ": KiB more resident memory";
#endif
  }
}

}  // namespace
