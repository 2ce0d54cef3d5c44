// The README's sign-in recipe, run as the site it quotes (e2e/sign_in_site) on a scratch
// database: sign-up with unique names, sign-in with a renewed cookie and a checked "next", a
// rehash of an old stored text, the guard, and sign-out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/http_client.h"
#include "support/run_dir.h"
#include "unit/orm/scratch_database.h"
#include "web/testkit/scratch_site.h"

namespace {

using orm::test_db::RootEngine;
using testing_support::HttpClient;
using testing_support::ParsedResponse;
using testing_support::ReadFile;

// CookieOf returns the "name=value" part of the response's Set-Cookie header, or "".
std::string CookieOf(const ParsedResponse& response) {
  const std::string sent(response.headers.Get("Set-Cookie"));
  return sent.substr(0, sent.find(';'));
}

class SignInRecipe : public ::testing::Test {
 protected:
  ParsedResponse Get(const std::string& target, const std::string& cookie = "") {
    HttpClient client(server_.Port());
    return client.Request("GET", target, cookie.empty() ? "" : "Cookie: " + cookie + "\r\n");
  }
  // Post sends the form as a browser on the site's own page does.
  ParsedResponse Post(const std::string& target, const std::string& form,
                      const std::string& cookie = "") {
    HttpClient client(server_.Port());
    std::string request = "POST " + target + " HTTP/1.1\r\nHost: localhost\r\n";
    request += "Origin: http://localhost\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    request += "Content-Length: " + std::to_string(form.size()) + "\r\n";
    if (!cookie.empty()) request += "Cookie: " + cookie + "\r\n";
    client.Send(request + "\r\n" + form);
    return client.Read();
  }
  std::string Table() { return "`" + server_.Database().Name() + "`.`account`"; }
  std::string StoredHash(const std::string& name) {
    auto rows =
        RootEngine().Query("SELECT `password_hash` FROM " + Table() + " WHERE `name` = ?", name);
    EXPECT_TRUE(rows.Ok() && rows->rows.size() == 1) << "the account " << name;
    return rows && rows->rows.size() == 1 ? rows->rows[0][0].value_or("NULL") : "";
  }

  web::testkit::ScratchSite server_{SIGN_IN_SITE_BINARY};
};

TEST_F(SignInRecipe, SignUpSignInAndOut) {
  // Not signed in: the guard sends a GET to the sign-in page, which takes the way back.
  const ParsedResponse guarded = Get("/notes?page=2");
  EXPECT_EQ(guarded.status, 303);
  EXPECT_EQ(guarded.headers.Get("Location"), "/signin?next=%2Fnotes%3Fpage%3D2");
  EXPECT_EQ(Get(std::string(guarded.headers.Get("Location"))).body, "sign in, then /notes?page=2");

  EXPECT_EQ(Post("/signup", "name=ann&password=short").status, 422);
  const ParsedResponse signed_up = Post("/signup", "name=ann&password=correct+horse");
  ASSERT_EQ(signed_up.status, 303) << signed_up.body;
  EXPECT_EQ(signed_up.headers.Get("Location"), "/notes");
  EXPECT_TRUE(StoredHash("ann").starts_with("$argon2id$v=19$m=65536,t=2,p=1$"));
  EXPECT_EQ(Get("/notes", CookieOf(signed_up)).body, "notes of 1");
  const ParsedResponse taken = Post("/signup", "name=ann&password=another+horse");
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(taken.body, "That name is taken.\n");

  struct {
    std::string label;
    std::string form;
    int want_status;
    std::string want_location;  // empty: none
  } cases[] = {
      {"wrong password", "name=ann&password=correct+horsf", 403, ""},
      {"unknown name", "name=bob&password=correct+horse", 403, ""},
      {"right password", "name=ann&password=correct+horse", 303, "/notes"},
      {"next of the site", "name=ann&password=correct+horse&next=%2Fnotes%3Fpage%3D2", 303,
       "/notes?page=2"},
      {"next to another host", "name=ann&password=correct+horse&next=%2F%2Fevil.example", 303,
       "/notes"},
      {"next with a scheme", "name=ann&password=correct+horse&next=https%3A%2F%2Fevil.example", 303,
       "/notes"},
  };
  for (const auto& c : cases) {
    const ParsedResponse answer = Post("/signin", c.form);
    EXPECT_EQ(answer.status, c.want_status) << c.label;
    EXPECT_EQ(answer.headers.Get("Location"), c.want_location) << c.label;
    EXPECT_EQ(CookieOf(answer).empty(), c.want_status != 303) << c.label << ": the cookie";
  }

  // Signing in and out each give a new cookie; the one of signing out no longer passes.
  const std::string visitor = CookieOf(Post("/signout", ""));
  ASSERT_FALSE(visitor.empty());
  const ParsedResponse signed_in = Post("/signin", "name=ann&password=correct+horse", visitor);
  const std::string session = CookieOf(signed_in);
  EXPECT_NE(session, visitor);
  EXPECT_EQ(Get("/notes", session).body, "notes of 1");
  const ParsedResponse signed_out = Post("/signout", "", session);
  EXPECT_EQ(signed_out.status, 303);
  EXPECT_EQ(Get("/notes", CookieOf(signed_out)).status, 303);
}

TEST_F(SignInRecipe, AnOldStoredTextIsReplacedAtSignIn) {
  ASSERT_EQ(Post("/signup", "name=ann&password=correct+horse").status, 303);
  // "correct horse" at a lower cost, as an older version of the site would have stored it.
  const std::string old_text =
      "$argon2id$v=19$m=8192,t=3,p=1$01H8ma5zVJdp7JmKIBo7Ng$8T4RZFmHLIj0AOVYyjpyWLVk+"
      "eTl2Y3NuCR4znc6xFI";
  ASSERT_TRUE(RootEngine().Exec("UPDATE " + Table() + " SET `password_hash` = ?", old_text).Ok());
  EXPECT_EQ(Post("/signin", "name=ann&password=correct+horse").status, 303);
  const std::string renewed = StoredHash("ann");
  EXPECT_TRUE(renewed.starts_with("$argon2id$v=19$m=65536,t=2,p=1$")) << renewed;
  EXPECT_EQ(Post("/signin", "name=ann&password=correct+horse").status, 303)
      << "the new stored text checks";
}

// Sign-ins that arrive together as the site's first, on one serving thread, are all answered. One
// that waits for its hash lets the thread serve the others, so nothing they share may be made
// under a lock held across a hash: a function's static stand-in hash was, and the thread then
// waited on itself for good.
TEST(SignInRecipeAtOnce, FirstSignInsTogetherAreAllAnswered) {
  web::testkit::ScratchSite server(SIGN_IN_SITE_BINARY, {{"GoMaxProcs", 1LL}});
  const std::string form = "name=bob&password=correct+horse";
  std::vector<std::unique_ptr<HttpClient>> clients;
  for (int i = 0; i < 4; ++i) {
    clients.push_back(std::make_unique<HttpClient>(server.Port()));
    clients.back()->Send(
        "POST /signin HTTP/1.1\r\nHost: localhost\r\nOrigin: http://localhost\r\n"
        "Connection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: " +
        std::to_string(form.size()) + "\r\n\r\n" + form);
  }
  for (std::size_t i = 0; i < clients.size(); ++i) {
    const std::string answer = clients[i]->ReadAll(std::chrono::seconds(10));
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 403 ")) << "sign-in " << i << ": " << answer;
  }
}

// Every code block of the README's "Sign-in" section is in the site above, so it compiles and
// the tests here run it.
TEST(SignInRecipeReadme, QuotesTheTestedSite) {
  const std::string readme = ReadFile(std::string(TRELLIS_SOURCE_DIR) + "/README.md");
  const auto start = readme.find("\n### Sign-in\n");
  ASSERT_NE(start, std::string::npos) << "README.md has no section \"Sign-in\"";
  const std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
  std::vector<std::string> sources;
  for (const auto& file : std::filesystem::directory_iterator(std::string(TRELLIS_SOURCE_DIR) +
                                                              "/tests/e2e/sign_in_site")) {
    sources.push_back(ReadFile(file.path()));
  }
  int blocks = 0;
  for (auto open = section.find("\n```cpp\n"); open != std::string::npos;
       open = section.find("\n```cpp\n", open + 1)) {
    const auto body = open + 8;
    const std::string block = section.substr(body, section.find("\n```", body - 1) + 1 - body);
    bool found = false;
    for (const std::string& source : sources)
      found = found || source.find(block) != std::string::npos;
    EXPECT_TRUE(found) << "this README excerpt is not in tests/e2e/sign_in_site:\n" << block;
    ++blocks;
  }
  EXPECT_GT(blocks, 0);
}

}  // namespace
