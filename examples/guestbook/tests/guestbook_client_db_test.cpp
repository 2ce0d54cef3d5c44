// The guestbook as a site's tests see it through the test client: a visitor signs from the page,
// and a client that sends no origin proves its forms with the page's token.
#include <gtest/gtest.h>

#include <string>

#include "web/testkit/scratch_site.h"

namespace {

using web::testkit::Field;
using web::testkit::Response;
using web::testkit::ScratchSite;
using web::testkit::TestClient;

const web::testkit::SiteSettings kGuestbook = {
    {"TemplatePath", TRELLIS_SOURCE_DIR "/static/templates"}, {"UploadDir", "uploads"}};

TEST(GuestbookClient, SignsAndSeesTheThankYou) {
  ScratchSite site(GUESTBOOK_BINARY, kGuestbook);
  TestClient client = site.Client();
  client.FollowRedirects();

  Response page = client.Get("/");
  EXPECT_EQ(page.target, "/guestbook");
  page = client.PostForm("/guestbook", {{"author", "Ann"}, {"message", "Hello!"}});
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.target, "/guestbook");
  EXPECT_NE(page.body.find("Thank you for signing, Ann."), std::string::npos) << page.body;
  EXPECT_EQ(client.Get("/guestbook/entries.json").Json()["entries"][0]["message"], "Hello!");
}

// Without Origin, a form passes with the token of the page it came from, in the field for an
// urlencoded one and in X-CSRF-Token for a multipart one; without the page first, it has none.
TEST(GuestbookClient, FormsWithoutOriginCarryThePagesToken) {
  ScratchSite site(GUESTBOOK_BINARY, kGuestbook);
  struct {
    std::string label;
    bool page_first;
    bool multipart;
    int want_status;
  } cases[] = {
      {"urlencoded, from the page", true, false, 303},
      {"multipart, from the page", true, true, 303},
      {"urlencoded, no page", false, false, 403},
      {"multipart, no page", false, true, 403},
  };
  for (const auto& c : cases) {
    TestClient client = site.Client();
    client.SendOrigin(false);
    if (c.page_first) {
      ASSERT_EQ(client.Get("/guestbook").status, 200) << c.label;
      EXPECT_TRUE(client.CsrfToken()) << c.label << ": no token read from the page";
    }
    const Response answer =
        c.multipart
            ? client.PostMultipart("/guestbook", {Field("author", "Bo"), Field("message", c.label)})
            : client.PostForm("/guestbook", {{"author", "Bo"}, {"message", c.label}});
    EXPECT_EQ(answer.status, c.want_status) << c.label << ": " << answer.body;
  }
}

}  // namespace
