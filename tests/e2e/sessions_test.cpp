// Signed cookie sessions through the real server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <exception>
#include <regex>
#include <string>

#include "support/http_client.h"
#include "support/server_process.h"
#include "web/steps/sessions/cookie_signer.h"

namespace {

using testing_support::HttpClient;
using testing_support::ParsedResponse;
using testing_support::ServerConfig;
using testing_support::ServerProcess;
using testing_support::TestServer;

// The prefix of a session error on standard output. The start-up warnings about CookieSecret go to
// standard error and are checked there.
constexpr std::string_view kErrorLine = "[trellis] [sessions] ERROR! ";

// Exchange is one request's response and the server log lines it produced.
struct Exchange {
  ParsedResponse response;
  // Standard output from just before the request on. It lacks the Completed line if that did not
  // come within the wait.
  std::string log;
};

// Send makes one request with the cookie (none when empty) and waits for its Completed line.
Exchange Send(const ServerProcess& process, int port, const std::string& target,
              const std::string& cookie = "") {
  // The log is cut at this length, so requests must run one at a time; the lines of an overlapping
  // one would be counted with these.
  std::size_t before = process.Stdout().size();
  Exchange exchange;
  {
    HttpClient client(port);
    // The cookie is a full "name=value" text, or several joined by "; ". The header line brings
    // its own line end.
    exchange.response =
        client.Request("GET", target, cookie.empty() ? "" : "Cookie: " + cookie + "\r\n");
  }
  // The Completed line follows the answer; a loaded machine may take a while to write it.
  for (int i = 0; i < 2000; ++i) {
    // The whole tail is taken afresh on each round, up to 2000 times 5 ms, about ten seconds.
    // Running out of time is no failure here; the caller then checks whatever was logged.
    exchange.log = process.Stdout().substr(before);
    if (exchange.log.find("Completed") != std::string::npos) break;
    usleep(5000);
  }
  return exchange;
}

// SessionCookie returns the "name=value" part of the response's one Set-Cookie header.
std::string SessionCookie(const ParsedResponse& response) {
  std::vector<std::string_view> sent = response.headers.Values("Set-Cookie");
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns one. Hence the separate check for an empty list.
  EXPECT_EQ(sent.size(), 1u) << "Set-Cookie headers";
  if (sent.empty()) return "";
  // "trellis_session=abc; Path=/" gives "trellis_session=abc", ready to be sent back. Without a
  // semicolon find returns npos and the whole value is kept.
  return std::string(sent[0].substr(0, sent[0].find(';')));
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int CountOf(const std::string& text, std::string_view part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// SignedCookie is a session cookie that carries the CBOR bytes, validly signed with the secret.
std::string SignedCookie(const std::string& secret, const std::string& cbor) {
  // Signing with the server's own secret and the current time gets the bytes past the signature
  // check, so that a test can reach the CBOR decoding behind it.
  web::CookieSigner signer(secret, web::SystemUnixTime);
  return "trellis_session=" + signer.Encode("trellis_session", cbor).Value();
}

// The pages asked for here do not use the session, so even a broken cookie must cause no error
// line and no new cookie. The same kind of cookie does log an error once a handler reads it, as
// the Sessions tests show.
TEST(DeliveredSessions, NoCookieSentNoneRead) {
  struct {
    std::string secret;
    // Expected once on standard error; empty means that CookieSecret must not be mentioned at all.
    std::string want_warning;
  } servers[] = {
      {std::string(32, 's'), ""},
      {"test-secret", "sessions: CookieSecret is only 11 bytes long"},
      {"", "sessions: CookieSecret is empty, so session cookies are neither accepted nor issued"},
  };
  for (const auto& server : servers) {
    testing_support::RunDir dir;
    ServerConfig config = ServerConfig::Defaults();
    config.values["CookieSecret"] = server.secret;
    dir.Write("conf/config.ini", config.ToToml());
    int port = std::stoi(config.values.at("ServerPort"));
    ServerProcess::Options options;
    options.binary = TRELLIS_BINARY;
    options.port = port;
    ServerProcess process(dir, options);

    // In the last case \xa1 opens a map of one pair, \x61k is the one-byte key "k", and \x61\xff
    // is a one-byte text that is not UTF-8.
    struct {
      std::string target;
      std::string cookie;
    } cases[] = {
        {"/test", "trellis_session=garbage"},
        {"/test", "trellis_session=MTcwMDAwMDAwMHxhR1ZzYkc4PXzx; trellis_session=x"},
        {"/", "trellis_session=" + std::string(5000, 'A')},
        {"/missing", "a=1; trellis_session=%%%"},
        // Validly signed (any key serves when the server has none), holding a text that is not
        // UTF-8.
        {"/test", SignedCookie(server.secret.empty() ? "x" : server.secret, "\xa1\x61k\x61\xff")},
    };
    for (const auto& c : cases) {
      Exchange exchange = Send(process, port, c.target, c.cookie);
      // Only /test has a status fixed by this test; for the other targets just the missing
      // Set-Cookie matters.
      if (c.target == "/test") {
        EXPECT_EQ(exchange.response.status, 200) << "secret \"" << server.secret << "\"";
      }
      EXPECT_FALSE(exchange.response.headers.Has("Set-Cookie"))
          << c.target << " with " << c.cookie << ": Set-Cookie sent";
    }
    // Checked after all the requests, so one look covers the server's entire output.
    EXPECT_EQ(process.Stdout().find("[sessions]"), std::string::npos) << process.Stdout();
    std::string log = process.Stderr();
    if (server.want_warning.empty()) {
      EXPECT_EQ(log.find("CookieSecret"), std::string::npos) << log;
    } else {
      // Exactly one after five requests: the warning belongs to the process and is not repeated
      // for each request.
      EXPECT_EQ(CountOf(log, server.want_warning), 1) << log;
    }
  }
}

// One server serves all the tests of a suite. They can share it because session state travels in
// the cookies that each test passes on itself.
class Sessions : public testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new TestServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static Exchange Get(const std::string& target, const std::string& cookie = "") {
    return Send(server_->process, server_->port, target, cookie);
  }
  // A derived fixture uses this same variable. That works because googletest runs suites one after
  // another and the teardown resets it.
  static TestServer* server_;
};
TestServer* Sessions::server_ = nullptr;

TEST_F(Sessions, RoundTripAcrossRequests) {
  Exchange set = Get("/_test/session/set?user=ann%20b&n=3");
  ASSERT_EQ(set.response.status, 200);
  std::string_view header = set.response.headers.Get("Set-Cookie");
  // regex_match must cover the whole header, so an added, missing or reordered attribute fails.
  // Max-Age is 30 days: 30 * 86400 = 2592000.
  EXPECT_TRUE(std::regex_match(
      std::string(header),
      std::regex("trellis_session=[A-Za-z0-9_-]+=*; Path=/; "
                 "Expires=[A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2} GMT; "
                 "Max-Age=2592000")))
      << header;
  std::string cookie = SessionCookie(set.response);

  struct {
    std::string target;
    std::string want_body;
  } reads[] = {
      {"/_test/session/get?key=user", "\"ann b\""},
      {"/_test/session/get?key=n", "\"3\""},
      {"/_test/session/get?key=other", "none"},
  };
  // A stored text comes back in quotes and a missing key as a bare none, so the two cannot be
  // confused. Reading leaves the session unchanged and must not issue a cookie.
  for (const auto& r : reads) {
    Exchange got = Get(r.target, cookie);
    EXPECT_EQ(got.response.body, r.want_body) << r.target;
    EXPECT_FALSE(got.response.headers.Has("Set-Cookie")) << r.target << ": reading sent a cookie";
    EXPECT_EQ(got.log.find("[sessions]"), std::string::npos) << got.log;
  }

  // Every change yields a new cookie, and the next step has to send the latest one. This one holds
  // the user and the flash message together.
  std::string with_flash = SessionCookie(Get("/_test/session/flash?add=hello", cookie).response);
  Exchange taken = Get("/_test/session/flashes", with_flash);
  EXPECT_EQ(taken.response.body, "[\"hello\"]");
  // Taking the messages changes the session, so a cookie is sent again. It must have lost the
  // message but kept the user.
  std::string after = SessionCookie(taken.response);
  EXPECT_EQ(Get("/_test/session/flashes", after).response.body, "none");
  EXPECT_EQ(Get("/_test/session/get?key=user", after).response.body, "\"ann b\"");
}

TEST_F(Sessions, TamperedCookie) {
  std::string cookie = SessionCookie(Get("/_test/session/set?user=ann").response);
  // The name and "=" take 16 characters, so the middle lies inside the value once that is at least
  // 16 characters long.
  std::size_t at = cookie.size() / 2;
  // The replacement always differs from the old character and stays within the value's alphabet,
  // so the cookie still looks well formed.
  cookie[at] = cookie[at] == 'A' ? 'B' : 'A';

  Exchange read = Get("/_test/session/get?key=user", cookie);
  EXPECT_EQ(read.response.body, "none");
  EXPECT_FALSE(read.response.headers.Has("Set-Cookie"));
  EXPECT_EQ(CountOf(read.log, kErrorLine), 1) << read.log;
  EXPECT_NE(read.log.find(std::string(kErrorLine) + "cookie: the value is not valid\n"),
            std::string::npos)
      << read.log;

  // Writing reads the old cookie first, hence one error line here too. The bad cookie must not
  // prevent a new session from being saved.
  Exchange replaced = Get("/_test/session/set?user=bob", cookie);
  EXPECT_EQ(CountOf(replaced.log, kErrorLine), 1) << replaced.log;
  std::string fresh = SessionCookie(replaced.response);
  EXPECT_EQ(Get("/_test/session/get?key=user", fresh).response.body, "\"bob\"");
}

TEST_F(Sessions, UndecodableValuesAreBadCookies) {
  // The shared server's own secret makes the signatures valid, so the errors expected below come
  // from decoding the content.
  const std::string secret = server_->config.values.at("CookieSecret");
  // In these bytes \xa1 is a map of one pair, \x64 and \x61 start texts of four bytes and one
  // byte, \x81 is an array of one element and \x80 an empty array. Two thousand \x81 therefore
  // nest as many arrays. \xc0\xaf is an overlong encoding, which UTF-8 forbids.
  struct {
    std::string label;
    std::string cbor;
    std::string want_error;
  } cases[] = {
      {"text not UTF-8", "\xa1\x64user\x61\xff", "cbor: a text value is not valid UTF-8"},
      {"key not UTF-8", "\xa1\x62\xc0\xaf\x64user", "cbor: a map key is not valid UTF-8"},
      {"nested 2000 deep", "\xa1\x64user" + std::string(2000, '\x81') + "\x80",
       "cbor: the session values nest deeper than 32 levels"},
      {"not a map", "\x81\x61x", "cbor: the session values are not a map"},
  };
  for (const auto& c : cases) {
    std::string cookie = SignedCookie(secret, c.cbor);
    Exchange read = Get("/_test/session/get?key=user", cookie);
    EXPECT_EQ(read.response.status, 200) << c.label;
    EXPECT_EQ(read.response.body, "none") << c.label;
    EXPECT_EQ(CountOf(read.log, kErrorLine), 1) << c.label << ": " << read.log;
    // The line feed fixes the end of the message, so nothing may be appended to it.
    EXPECT_NE(read.log.find(std::string(kErrorLine) + c.want_error + "\n"), std::string::npos)
        << c.label << ": " << read.log;

    Exchange replaced = Get("/_test/session/set?user=ann", cookie);
    EXPECT_EQ(Get("/_test/session/get?key=user", SessionCookie(replaced.response)).response.body,
              "\"ann\"")
        << c.label << ": the new cookie";
  }
}

TEST_F(Sessions, TextNotUtf8IsNotSaved) {
  std::string cookie = SessionCookie(Get("/_test/session/set?user=ann").response);
  Exchange set = Get("/_test/session/set?user=%FF%FE", cookie);
  EXPECT_EQ(set.response.status, 200);
  // The handler still answers 200, but no cookie goes out, so a client keeps the one it had.
  EXPECT_FALSE(set.response.headers.Has("Set-Cookie"));
  EXPECT_NE(set.log.find(std::string(kErrorLine) + "cbor: a text value is not valid UTF-8\n"),
            std::string::npos)
      << set.log;
  EXPECT_EQ(Get("/_test/session/get?key=user", cookie).response.body, "\"ann\"")
      << "the previous cookie still holds the session";
}

TEST_F(Sessions, FlashesBeyondTheLimitDropTheOldest) {
  std::string cookie;
  int dropped_lines = 0;
  for (int i = 1; i <= 12; ++i) {
    // The leading number tells the messages apart. Twelve of them come to 4815 bytes before any
    // encoding: 12 * 400 letters and 15 digits.
    std::string message = std::to_string(i) + std::string(400, 'm');
    Exchange added = Get("/_test/session/flash?add=" + message, cookie);
    ASSERT_EQ(added.response.status, 200) << "flash " << i;
    // Each request must carry the cookie of the one before, or the messages would not add up in
    // one session.
    cookie = SessionCookie(added.response);
    ASSERT_FALSE(cookie.empty()) << "flash " << i << " was not saved";
    dropped_lines += CountOf(added.log, "oldest flash message");
  }
  // Only that some were dropped is checked, not how many, so the test does not depend on the exact
  // limit.
  EXPECT_GT(dropped_lines, 0);
  std::string shown = Get("/_test/session/flashes", cookie).response.body;
  // The closing bracket shows that the newest message is the last in the list.
  EXPECT_NE(shown.find("\"12" + std::string(400, 'm') + "\"]"), std::string::npos) << shown;
  // The quote before the 1 and the letters right after it keep messages 10, 11 and 12 from
  // matching.
  EXPECT_EQ(shown.find("\"1" + std::string(400, 'm') + "\""), std::string::npos) << shown;
}

class EmptySecretSessions : public Sessions {
 protected:
  // This hides the base's set-up, so only the server with the empty secret is started. The
  // teardown is inherited and deletes it through the same server_.
  static void SetUpTestSuite() {
    ServerConfig config = ServerConfig::Defaults();
    config.values["CookieSecret"] = "";
    server_ = new TestServer(config);
  }
};

TEST_F(EmptySecretSessions, NeitherAcceptedNorIssued) {
  // The full error line, counted beside the bare prefix below. Equal counts mean that no other
  // session error was logged.
  const std::string kNoSecret = std::string(kErrorLine) + "cookie: no CookieSecret is configured\n";
  struct {
    std::string label;
    std::string target;
    std::string cookie;
    std::string want_body;
    // Reading a cookie that was sent logs one line, and so does trying to save. Setting over a
    // cookie does both, hence 2; a read without a cookie does neither.
    int want_lines;
  } cases[] = {
      {"read, no cookie", "/_test/session/get?key=user", "", "none", 0},
      {"read, a cookie", "/_test/session/get?key=user", "trellis_session=garbage", "none", 1},
      {"set", "/_test/session/set?user=ann", "", "ok", 1},
      {"set over a cookie", "/_test/session/set?user=ann", "trellis_session=garbage", "ok", 2},
  };
  for (const auto& c : cases) {
    Exchange exchange = Get(c.target, c.cookie);
    EXPECT_EQ(exchange.response.status, 200) << c.label;
    EXPECT_EQ(exchange.response.body, c.want_body) << c.label;
    EXPECT_FALSE(exchange.response.headers.Has("Set-Cookie")) << c.label;
    EXPECT_EQ(CountOf(exchange.log, kErrorLine), c.want_lines) << c.label << ": " << exchange.log;
    EXPECT_EQ(CountOf(exchange.log, kNoSecret), c.want_lines) << c.label << ": " << exchange.log;
  }
}

}  // namespace
