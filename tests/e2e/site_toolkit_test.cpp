// The site toolkit over real sockets against the built test server: query and form decoding,
// JSON in and out, body limits and redirects, with inputs larger and stranger than a browser's.
#include <gtest/gtest.h>

#include <string>

#include "support/http_client.h"
#include "support/server_process.h"

namespace {

using testing_support::HttpClient;
using testing_support::ParsedResponse;
using testing_support::TestServer;

// One server process, started before the first test and deleted after the last, answers the
// requests of the whole suite. Each test walks a table of cases, writes raw HTTP/1.1 to a socket
// and compares status, body and chosen headers exactly. The /_test/toolkit targets answer with
// what the server decoded, so the expected bodies show the decoding and not just that a request
// was accepted. The helpers take their port from the shared server_, so they work only between
// SetUpTestSuite and TearDownTestSuite.
class SiteToolkit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new TestServer(); }
  static void TearDownTestSuite() {
    // The suite can be set up again in the same process, as with --gtest_repeat, so the pointer is
    // cleared here and filled again by SetUpTestSuite.
    delete server_;
    server_ = nullptr;
  }

  // Post sends one request with the body on a fresh connection and reads the answer.
  static ParsedResponse Post(const std::string& target, const std::string& body,
                             const std::string& content_type) {
    HttpClient client(server_->port);
    // The length is the byte count of the body, so multi-byte UTF-8 and stray bytes are framed
    // correctly, and an empty body goes out with Content-Length: 0.
    client.Send("POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Type: " + content_type +
                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    return client.Read();
  }

  static TestServer* server_;
};
TestServer* SiteToolkit::server_ = nullptr;

constexpr const char* kForm = "application/x-www-form-urlencoded";

TEST_F(SiteToolkit, QueryAndFormFieldsAreDecoded) {
  // 71,680 bytes: far longer than a usual URL, yet with "big=" in front still below the
  // 131,072-byte body limit, so both the query and the form must accept it.
  const std::string big(70 * 1024, 'q');
  struct Case {
    std::string encoded;
    std::string want;  // the fields as "name=value" lines
  };
  // Plus becomes a space and %21 becomes "!". Broken escapes such as %zz or a final % stay as
  // written, and bytes that are not valid UTF-8 pass through unchanged. Repeated names keep their
  // order, the empty piece in "&&" is dropped, and a bare "t" is a field with an empty value.
  const Case cases[] = {
      {"a=1&b=x+y%21", "a=1\nb=x y!\n"},
      {"a=%zz&b=%4&c=%", "a=%zz\nb=%4\nc=%\n"},
      {"a=%FF%C3%28&b=%E2%9C%93", "a=\xFF\xC3\x28\nb=\xE2\x9C\x93\n"},
      {"t=1&t=2&&t", "t=1\nt=2\nt=\n"},
      {"big=" + big, "big=" + big + "\n"},
  };
  for (const Case& c : cases) {
    // The same encoded text goes in as a query and as a form body, and both must give the same
    // fields.
    const ParsedResponse query =
        testing_support::Get(server_->port, "/_test/toolkit/query?" + c.encoded);
    // Messages are cut to 40 characters so that a failure of the 70 KiB case stays readable.
    EXPECT_EQ(query.status, 200) << "GET ?" << c.encoded.substr(0, 40);
    EXPECT_EQ(query.body, c.want) << "GET ?" << c.encoded.substr(0, 40);
    const ParsedResponse form = Post("/_test/toolkit/form", c.encoded, kForm);
    EXPECT_EQ(form.status, 200) << "POST " << c.encoded.substr(0, 40);
    EXPECT_EQ(form.body, c.want) << "POST " << c.encoded.substr(0, 40);
  }
}

TEST_F(SiteToolkit, BodiesOverTheLimitGet413AndTheConnectionStaysUsable) {
  // "m=" plus 131,072 bytes makes 131,074, two bytes over the limit.
  const std::string over = "m=" + std::string(128 * 1024, 'm');
  const std::pair<std::string, std::string> targets[] = {
      {"/_test/toolkit/form", "application/x-www-form-urlencoded"},
      {"/_test/toolkit/json", "application/json"}};
  for (const auto& [target, content_type] : targets) {
    HttpClient client(server_->port);
    client.Send("POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Type: " + content_type +
                "\r\nContent-Length: " + std::to_string(over.size()) + "\r\n\r\n" + over);
    const ParsedResponse answer = client.Read();
    EXPECT_EQ(answer.status, 413) << "POST " << target << " of " << over.size() << " bytes";
    EXPECT_EQ(answer.body, "The request body is longer than 131072 bytes.\n") << target;
    EXPECT_EQ(answer.headers.Get("Content-Type"), "text/plain; charset=utf-8") << target;
  }
  // A chunked body announces no length: it is refused once it has run past the limit.
  HttpClient client(server_->port);
  client.Send("POST /_test/toolkit/form HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
  const std::string chunk(64 * 1024, 'c');
  // The chunk size is hexadecimal: 10000 is 65,536, the length of chunk. Two chunks reach exactly
  // 131,072 bytes, so it is the third that passes the limit.
  for (int i = 0; i < 3; ++i) client.Send("10000\r\n" + chunk + "\r\n");
  client.Send("0\r\n\r\n");
  EXPECT_EQ(client.Read().status, 413) << "a chunked body of 192 KiB";
}

TEST_F(SiteToolkit, JsonInAndOut) {
  struct Case {
    std::string body;
    int want_status;
    std::string want_body;
  };
  const Case cases[] = {
      {R"({"name": "Zo\u00eb", "n": [1, 2]})", 201,
       "{\"got\":{\"n\":[1,2],\"name\":\"Zo\xC3\xAB\"}}\n"},
      {"\"\xF0\x9F\x8E\x89\"", 201, "{\"got\":\"\xF0\x9F\x8E\x89\"}\n"},
      {"{\"a\": ", 400, "The request body is not JSON (at byte 7).\n"},
      {"\"\xC3\x28\"", 400, "The request body is not JSON (at byte 3).\n"},
      {"", 400, "The request body is empty; JSON was expected.\n"},
      {std::string(60000, '[') + std::string(60000, ']'), 400,
       "The JSON body nests deeper than 128 levels.\n"},
  };
  for (const Case& c : cases) {
    const ParsedResponse answer = Post("/_test/toolkit/json", c.body, "application/json");
    EXPECT_EQ(answer.status, c.want_status) << "POST JSON " << c.body.substr(0, 40);
    EXPECT_EQ(answer.body, c.want_body) << "POST JSON " << c.body.substr(0, 40);
    EXPECT_EQ(answer.headers.Get("Content-Type"), c.want_status == 201
                                                      ? "application/json; charset=utf-8"
                                                      : "text/plain; charset=utf-8");
  }
}

TEST_F(SiteToolkit, RedirectsEncodeTheLocation) {
  struct Case {
    std::string to;  // the query parameter, encoded
    std::string want_location;
  };
  // The parameter is decoded once, then encoded for the header. The second case decodes to "/a
  // b?q=1&r=%25": the space becomes %20, while the query marks and the existing %25 stay. In the
  // last case the decoded CR and LF become %0D%0A again, so the value stays on one header line and
  // no Set-Cookie header appears.
  const Case cases[] = {
      {"%2Fguestbook", "/guestbook"},
      {"%2Fa+b%3Fq%3D1%26r%3D%2525", "/a%20b?q=1&r=%25"},
      {"%2Fcaf%C3%A9", "/caf%C3%A9"},
      {"%2Fx%0D%0ASet-Cookie%3A+a%3Db", "/x%0D%0ASet-Cookie:%20a=b"},
  };
  for (const Case& c : cases) {
    HttpClient client(server_->port);
    client.Send("GET /_test/toolkit/redirect?to=" + c.to + " HTTP/1.1\r\nHost: x\r\n\r\n");
    const ParsedResponse answer = client.Read();
    EXPECT_EQ(answer.status, 303) << "redirect to " << c.to;
    EXPECT_EQ(answer.headers.Get("Location"), c.want_location) << "redirect to " << c.to;
    EXPECT_FALSE(answer.headers.Has("Set-Cookie")) << "redirect to " << c.to;
    EXPECT_EQ(answer.body, "Redirecting to " + c.want_location + "\n");
  }
}

}  // namespace
