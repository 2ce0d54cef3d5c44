/*
 * Checks how a session's CSRF token is created, kept, rendered as a form field and compared with a
 * sent value. Sessions are built directly from requests, either without a cookie or with one
 * encoded by the fixture's codec, so no pipeline is involved. The session is the only store: the
 * first request for a token writes it there, and later calls and comparisons read it back.
 */
#include "web/steps/csrf/csrf_token.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/response_recorder.h"

namespace {

constexpr std::int64_t kNow = 1700000000;
constexpr std::string_view kName = "trellis_session";
// A token as CsrfToken makes them: 32 bytes in base64url.
const std::string kToken = "q83vASNFZ4mrze8BI0VniavN7wEjRWeJq83vASNFZ4k=";

class CsrfTokenTest : public testing::Test {
 protected:
  // Builds a request whose cookie holds the given values, encoded by the codec that the session
  // under test also uses, so they decode to what the case stored.
  web::Request RequestWith(const nlohmann::json& values) {
    std::string cookie = std::string(kName) + "=" + codec_.Encode(kName, values).Value();
    return testing_support::MakeRequest("GET", "/", {{"Cookie", cookie}});
  }

  web::SessionCodec codec_{"secret", [] { return kNow; }};
  logging::ServerLog log_;
};

TEST_F(CsrfTokenTest, MadeOnceAndStored) {
  web::Request request = testing_support::MakeRequest("GET", "/");
  web::Session session(kName, request, log_, codec_);
  const std::string token = web::CsrfToken(session);
  // Base64 turns 32 bytes into 44 characters: ten full groups of three bytes give 40, and the last
  // two bytes give three more and one "=".
  EXPECT_EQ(token.size(), 44u) << "CsrfToken = " << token;
  EXPECT_EQ(
      token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_="),
      std::string::npos)
      << "CsrfToken = " << token;
  // A session that is not marked as changed could lose the new token, and the next form post would
  // then have nothing to match.
  EXPECT_TRUE(session.Changed()) << "a new token is stored";
  EXPECT_EQ(web::CsrfToken(session), token) << "the second call";
  EXPECT_EQ(session.Get(web::kCsrfSessionKey), nlohmann::json(token));

  web::Request other_request = testing_support::MakeRequest("GET", "/");
  web::Session other(kName, other_request, log_, codec_);
  // Guards against a token that is constant or shared between sessions.
  EXPECT_NE(web::CsrfToken(other), token) << "another session's token";
}

TEST_F(CsrfTokenTest, StoredTokenIsKept) {
  web::Request request = RequestWith({{"_csrf", kToken}});
  web::Session session(kName, request, log_, codec_);
  EXPECT_EQ(web::CsrfToken(session), kToken);
  // Checked straight after the read: returning a stored token must not mark the session as
  // changed.
  EXPECT_FALSE(session.Changed()) << "reading the stored token";
  EXPECT_EQ(web::CsrfField(session),
            "<input type=\"hidden\" name=\"csrf_token\" value=\"" + kToken + "\">");
}

TEST_F(CsrfTokenTest, IsCsrfToken) {
  struct {
    // The session's whole content, not only the token, so a row can store an empty string, a
    // number or a different key under which no token is found.
    nlohmann::json stored;
    std::string sent;
    bool want;
  } cases[] = {
      {{{"_csrf", kToken}}, kToken, true},
      {{{"_csrf", kToken}}, kToken.substr(0, 43), false},
      {{{"_csrf", kToken}}, kToken + "A", false},
      {{{"_csrf", kToken}}, std::string(kToken).replace(43, 1, "A"), false},
      {{{"_csrf", kToken}}, "", false},
      {{{"_csrf", kToken}}, std::string(70000, 'A'), false},
      {{{"_csrf", ""}}, "", false},
      {{{"_csrf", 42}}, "42", false},
      {{{"other", kToken}}, kToken, false},
  };
  // The near misses drop the final "=", add a character or swap index 43 while keeping 44
  // characters, so neither a prefix match nor a length check is enough. An empty stored token must
  // not match an empty sent one, and the stored number 42 must not match the text "42".
  for (const auto& c : cases) {
    web::Request request = RequestWith(c.stored);
    web::Session session(kName, request, log_, codec_);
    EXPECT_EQ(web::IsCsrfToken(session, c.sent), c.want)
        << "IsCsrfToken(" << c.stored.dump() << ", " << c.sent.substr(0, 50) << ")";
  }
}

}  // namespace
