// The guestbook executable against the private MariaDB, one scratch database per test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "unit/orm/scratch_database.h"
#include "web/testkit/scratch_site.h"

namespace {

using orm::test_db::RootEngine;
using web::testkit::Field;
using web::testkit::File;
using web::testkit::Response;
using web::testkit::ScratchSite;
using web::testkit::TestClient;

// The guestbook's templates from the sources; pictures into the run directory's uploads/.
const web::testkit::SiteSettings kSiteSettings = {
    {"TemplatePath", TRELLIS_SOURCE_DIR "/static/templates"}, {"UploadDir", "uploads"}};

// A PNG signature and the start of its header chunk: enough for the sniffer.
const std::string kPng =
    std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01", 24) + std::string(100, '\x7f');

// Count returns how often the text holds what.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// GuestbookTest runs the guestbook on a scratch database of its own, with a client that signs
// from the same origin as the guestbook's page.
class GuestbookTest : public ::testing::Test {
 protected:
  // Post sends the form body as it is, urlencoded.
  Response Post(const std::string& form, TestClient* client = nullptr) {
    return (client ? *client : client_)
        .Send("POST", "/guestbook", form, "application/x-www-form-urlencoded");
  }

  // Stored returns one column of every stored entry, oldest first.
  std::vector<std::string> Stored(const std::string& column) {
    auto rows = RootEngine().Query("SELECT `" + column + "` FROM `" + site_.Database().Name() +
                                   "`.`guestbook_entry` ORDER BY `id`");
    EXPECT_TRUE(rows.Ok()) << rows.Err().message;
    std::vector<std::string> values;
    if (!rows) return values;
    for (const auto& row : rows->rows) values.push_back(row[0].value_or("NULL"));
    return values;
  }

  // PostWithPicture sends the form as multipart/form-data, as the guestbook's page does, with the
  // file's part when a file name is given.
  Response PostWithPicture(const std::string& author, const std::string& message,
                           const std::optional<std::string>& file_name,
                           const std::string& content) {
    std::vector<web::testkit::MultipartPart> parts = {Field("author", author),
                                                      Field("message", message)};
    if (file_name) parts.push_back(File("picture", *file_name, content, "image/png"));
    return client_.PostMultipart("/guestbook", parts);
  }

  // Uploads lists the names of the files in the guestbook's upload folder.
  std::vector<std::string> Uploads() {
    std::vector<std::string> names;
    for (const auto& file : std::filesystem::directory_iterator(site_.Dir().Path() + "/uploads")) {
      names.push_back(file.path().filename().string());
    }
    return names;
  }

  ScratchSite site_{GUESTBOOK_BINARY, kSiteSettings};
  TestClient client_ = site_.Client();
};

TEST_F(GuestbookTest, StartCreatesTheTable) {
  auto rows = RootEngine().Query(
      "SELECT `COLUMN_NAME`, `COLUMN_TYPE`, `IS_NULLABLE` FROM `INFORMATION_SCHEMA`.`COLUMNS` "
      "WHERE `TABLE_SCHEMA` = ? AND `TABLE_NAME` = 'guestbook_entry' ORDER BY `ORDINAL_POSITION`",
      site_.Database().Name());
  ASSERT_TRUE(rows.Ok()) << rows.Err().message;
  const std::vector<std::vector<std::optional<std::string>>> want = {
      {"id", "bigint(20)", "NO"},         {"author", "varchar(255)", "NO"},
      {"message", "text", "NO"},          {"created_at", "bigint(20)", "NO"},
      {"picture", "varchar(255)", "YES"},
  };
  EXPECT_EQ(rows->rows, want);
}

// The guestbook's table is synchronised with the engine the server opened: the start makes one
// connection, kept idle in that engine's pool, and no engine of the guestbook's own.
TEST_F(GuestbookTest, StartUsesTheServersOneEngine) {
  const std::vector<std::string> connections = site_.Database().Connections();
  EXPECT_EQ(connections.size(), 1u) << "connections made during the start: " << connections.size();
}

TEST_F(GuestbookTest, RootGoesToTheGuestbook) {
  Response answer = client_.Get("/");
  EXPECT_EQ(answer.status, 303);
  EXPECT_EQ(answer.headers.Get("Location"), "/guestbook");
}

TEST_F(GuestbookTest, SigningStoresTheEntryRemembersTheNameAndFlashesOnce) {
  Response signed_in =
      client_.PostForm("/guestbook", {{"author", "Ann Lee"}, {"message", "Hello, world!"}});
  EXPECT_EQ(signed_in.status, 303);
  EXPECT_EQ(signed_in.headers.Get("Location"), "/guestbook");
  ASSERT_TRUE(signed_in.headers.Has("Set-Cookie")) << "POST /guestbook sent no session cookie";
  EXPECT_EQ(Stored("author"), std::vector<std::string>{"Ann Lee"});
  EXPECT_EQ(Stored("message"), std::vector<std::string>{"Hello, world!"});

  Response page = client_.Get("/guestbook");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.headers.Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("<p class=\"flash\">Thank you for signing, Ann Lee.</p>"),
            std::string::npos)
      << page.body;
  EXPECT_NE(page.body.find("name=\"author\" placeholder=\"Your name\" maxlength=\"80\" "
                           "value=\"Ann Lee\""),
            std::string::npos)
      << page.body;
  EXPECT_NE(page.body.find("<p>Hello, world!</p>"), std::string::npos) << page.body;

  // Taking the flash messages changed the session: its new cookie no longer holds them, but
  // still holds the name.
  ASSERT_TRUE(page.headers.Has("Set-Cookie")) << "GET /guestbook sent no session cookie";
  Response again = client_.Get("/guestbook");
  EXPECT_EQ(again.body.find("class=\"flash\""), std::string::npos) << again.body;
  EXPECT_NE(again.body.find("value=\"Ann Lee\""), std::string::npos) << again.body;
}

// An entry that cannot be stored comes back at once with 422: the guestbook page with what to
// change and the form as the visitor filled it in, escaped. Nothing is stored, and nothing of the
// refusal is left in the session for a later page.
TEST_F(GuestbookTest, RefusedEntriesComeBackWith422TheirErrorsAndTheirValues) {
  ASSERT_EQ(Post("author=Ed&message=already+here").status, 303);
  struct Case {
    std::string form;
    std::vector<std::string> want_errors;
    std::string want_author;  // as the page writes it: escaped
    std::string want_message;
  };
  const Case cases[] = {
      {"author=&message=Hi", {"Please sign with your name."}, "", "Hi"},
      {"author=Ann&message=+%0D%0A+", {"Please write a message."}, "Ann", " \r\n "},
      {"author=Ann", {"Please write a message."}, "Ann", ""},
      {"author=+Ann+&message=", {"Please write a message."}, " Ann ", ""},
      {"author=" + std::string(81, 'a') + "&message=Hi",
       {"Please keep your name to 80 characters."},
       std::string(81, 'a'),
       "Hi"},
      {"author=Ann&message=" + std::string(2001, 'm'),
       {"Please keep your message to 2000 characters."},
       "Ann",
       std::string(2001, 'm')},
      {"author=Ann&message=" + std::string(20000, 'm'),
       {"Please keep your message shorter."},
       "",
       ""},
      {"%zz", {"Please sign with your name.", "Please write a message."}, "", ""},
      {"author=%22%3E%3Cscript%3Ex%3C%2Fscript%3E&message=",
       {"Please write a message."},
       "&quot;&gt;&lt;script&gt;x&lt;/script&gt;",
       ""},
      {"author=&message=%3C%2Ftextarea%3E%3Cb%3E",
       {"Please sign with your name."},
       "",
       "&lt;/textarea&gt;&lt;b&gt;"},
  };
  for (const Case& c : cases) {
    const std::string label = "POST " + c.form.substr(0, 40);
    TestClient visitor = site_.Client();
    Response answer = Post(c.form, &visitor);
    EXPECT_EQ(answer.status, 422) << label;
    EXPECT_EQ(answer.reason, "Unprocessable Content") << label;
    EXPECT_EQ(answer.headers.Get("Location"), "") << label;
    EXPECT_EQ(answer.headers.Get("Content-Type"), "text/html; charset=utf-8") << label;
    // The errors stand above the form, in order.
    std::size_t at = 0;
    for (const std::string& error : c.want_errors) {
      at = answer.body.find("<p class=\"error\">" + error + "</p>", at);
      EXPECT_LT(at, answer.body.find("<form"))
          << label << " = " << answer.body.substr(0, 3000) << "; want the error " << error;
    }
    EXPECT_EQ(Count(answer.body, "class=\"error\""), c.want_errors.size()) << label;
    EXPECT_NE(answer.body.find("maxlength=\"80\" value=\"" + c.want_author + "\">"),
              std::string::npos)
        << label << " = " << answer.body << "; want the name " << c.want_author;
    // The line feed after the tag is the one HTML drops, so a message keeps its first line feed.
    EXPECT_NE(answer.body.find("maxlength=\"2000\">\n" + c.want_message + "</textarea>"),
              std::string::npos)
        << label << " = " << answer.body.substr(0, 3000) << "; want the message "
        << c.want_message.substr(0, 40);
    // The rest of the page is there, and nothing of the refusal waits in the session.
    EXPECT_NE(answer.body.find("<p>already here</p>"), std::string::npos) << label;
    Response page = visitor.Get("/guestbook");
    EXPECT_EQ(page.body.find("class=\"error\""), std::string::npos) << label << " then GET";
    EXPECT_EQ(page.body.find("class=\"flash\""), std::string::npos) << label << " then GET";
  }
  EXPECT_EQ(Stored("author"), std::vector<std::string>{"Ed"});
  // A picture sent with a refused entry is not kept.
  EXPECT_EQ(PostWithPicture("Pia", "", "me.png", kPng).status, 422);
  EXPECT_EQ(Uploads(), std::vector<std::string>{});
  EXPECT_EQ(Stored("author"), std::vector<std::string>{"Ed"});
}

TEST_F(GuestbookTest, CharactersBeyondTheBasicPlaneAreStoredAndShown) {
  // U+1F389 and U+20000 take four bytes in UTF-8.
  const std::string author = "Zo\xC3\xAB \xF0\x9F\x8E\x89";
  const std::string message = "party \xF0\x9F\x8E\x89 and \xF0\xA0\x80\x80, \xE6\x97\xA5";
  Response answer = client_.PostForm("/guestbook", {{"author", author}, {"message", message}});
  ASSERT_EQ(answer.status, 303) << answer.body;
  EXPECT_EQ(Stored("author"), std::vector<std::string>{author});
  EXPECT_EQ(Stored("message"), std::vector<std::string>{message});
  Response page = client_.Get("/guestbook");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<p>" + message + "</p>"), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("Thank you for signing, " + author + "."), std::string::npos)
      << page.body;
}

TEST_F(GuestbookTest, TextThatIsNotUtf8IsRefusedWith400) {
  const std::string forms[] = {
      "author=caf%E9&message=Hi",         // Latin-1
      "author=Ann&message=%FF",           // never in UTF-8
      "author=Ann&message=%C0%AF",        // overlong "/"
      "author=Ann&message=%ED%A0%80",     // a surrogate half
      "author=Ann&message=%F0%9F%8E",     // cut short
      "author=Ann&message=%F4%90%80%80",  // past U+10FFFF
      "author=%80&message=",
      "author=Ann&message=caf\xE9 unescaped",
      "author=Ann&message=" + std::string(1500, 'a') + "%F0%9F%8E+",
  };
  for (const std::string& form : forms) {
    Response answer = Post(form);
    EXPECT_EQ(answer.status, 400) << "POST " << form.substr(0, 40);
    EXPECT_EQ(answer.headers.Get("Content-Type"), "text/html; charset=utf-8")
        << "POST " << form.substr(0, 40);
    EXPECT_NE(answer.body.find("is not valid UTF-8 text"), std::string::npos)
        << "POST " << form.substr(0, 40) << " = " << answer.body;
  }
  EXPECT_EQ(Stored("author"), std::vector<std::string>{});
  // The server is still well and takes a good entry.
  EXPECT_EQ(Post("author=Ann&message=Hi").status, 303);
  EXPECT_EQ(Stored("author"), std::vector<std::string>{"Ann"});
}

TEST_F(GuestbookTest, MarkupAndQuotesAreStoredAsTypedAndShownAsText) {
  const std::string message = "<script>alert(1)</script> O'Brien \"quoted\"; DROP TABLE x;--";
  const std::string form =
      "author=%3Cb%3EBo%3C%2Fb%3E&message=%3Cscript%3Ealert(1)%3C%2Fscript%3E+O%27Brien+"
      "%22quoted%22%3B+DROP+TABLE+x%3B--";
  ASSERT_EQ(Post(form).status, 303);
  ASSERT_EQ(Stored("message"), std::vector<std::string>{message});

  Response page = client_.Get("/guestbook/entries/" + Stored("id").at(0));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body.find("<script>"), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("<strong>&lt;b&gt;Bo&lt;/b&gt;</strong>"), std::string::npos)
      << page.body;
  EXPECT_NE(page.body.find("<p>&lt;script&gt;alert(1)&lt;/script&gt; O&apos;Brien "
                           "&quot;quoted&quot;; DROP TABLE x;--</p>"),
            std::string::npos)
      << page.body;
}

TEST_F(GuestbookTest, EntryPageByRouteParameter) {
  ASSERT_EQ(Post("author=Cy&message=First").status, 303);
  ASSERT_EQ(Post("author=Di&message=Second").status, 303);
  const std::vector<std::string> ids = Stored("id");
  ASSERT_EQ(ids.size(), 2u);
  struct Case {
    std::string target;
    int want_status;
    std::string want_text;
  };
  const Case cases[] = {
      {"/guestbook/entries/" + ids[0], 200, "<p>First</p>"},
      {"/guestbook/entries/" + ids[1], 200, "<p>Second</p>"},
      {"/guestbook/entries/" + ids[1] + "/", 200, "<p>Second</p>"},
      {"/guestbook/entries/999999", 404, "<h1>No such entry</h1>"},
      {"/guestbook/entries/0", 404, "<h1>No such entry</h1>"},
      {"/guestbook/entries/1x", 404, "<h1>No such entry</h1>"},
      {"/guestbook/entries/-1", 404, "<h1>No such entry</h1>"},
      {"/guestbook/entries/99999999999999999999", 404, "<h1>No such entry</h1>"},
  };
  for (const Case& c : cases) {
    Response page = client_.Get(c.target);
    EXPECT_EQ(page.status, c.want_status) << "GET " << c.target;
    EXPECT_NE(page.body.find(c.want_text), std::string::npos)
        << "GET " << c.target << " = " << page.body << "; want " << c.want_text;
  }
}

// A form posted from another site is refused and stores nothing; a client that tells no origin
// proves itself with the token of its own session, from the page's hidden field.
TEST_F(GuestbookTest, CrossSitePostsAreRefused) {
  const Response form_page = client_.Get("/guestbook");
  ASSERT_TRUE(client_.CsrfToken()) << "GET /guestbook has no token field: " << form_page.body;
  const std::string token = *client_.CsrfToken();
  EXPECT_NE(
      form_page.body.find("<input type=\"hidden\" name=\"csrf_token\" value=\"" + token + "\">"),
      std::string::npos)
      << form_page.body;
  TestClient other = site_.Client();  // another session
  (void)other.Get("/guestbook");
  TestClient stranger = site_.Client();  // no session
  for (TestClient* client : {&client_, &other, &stranger}) client->SendOrigin(false);
  struct {
    std::string label;
    TestClient::Headers headers;
    std::string form_end;
    TestClient* from;
    int want_status;
  } cases[] = {
      {"another origin", {{"Origin", "https://evil.example"}}, "", &client_, 403},
      {"another origin, with the token",
       {{"Origin", "https://evil.example"}},
       "&csrf_token=" + token,
       &client_,
       403},
      {"null origin", {{"Origin", "null"}}, "", &client_, 403},
      {"fetch metadata", {{"Sec-Fetch-Site", "cross-site"}}, "", &client_, 403},
      {"no origin, no token", {}, "", &client_, 403},
      {"no origin, forged token",
       {},
       "&csrf_token=" + std::string(token.size(), 'A'),
       &client_,
       403},
      {"no origin, short token", {}, "&csrf_token=" + token.substr(1), &client_, 403},
      {"no origin, long token", {}, "&csrf_token=" + token + "A", &client_, 403},
      {"no origin, another session's token", {}, "&csrf_token=" + token, &other, 403},
      {"no origin, token but no session", {}, "&csrf_token=" + token, &stranger, 403},
      {"no origin, the token in the header", {{"X-CSRF-Token", token}}, "", &client_, 303},
      {"no origin, the session's token", {}, "&csrf_token=" + token, &client_, 303},
      {"same origin by fetch metadata", {{"Sec-Fetch-Site", "same-origin"}}, "", &stranger, 303},
  };
  std::size_t want_stored = 0;
  for (const auto& c : cases) {
    Response answer = c.from->Send(
        "POST", "/guestbook", "author=Mallory&message=" + std::to_string(want_stored) + c.form_end,
        "application/x-www-form-urlencoded", c.headers);
    EXPECT_EQ(answer.status, c.want_status) << c.label << ": POST /guestbook = " << answer.body;
    if (c.want_status == 303) ++want_stored;
    EXPECT_EQ(Stored("author").size(), want_stored) << c.label << ": rows stored";
  }
}

// The guestbook's session cookie asks browsers to keep it from scripts and from other sites.
TEST_F(GuestbookTest, SessionCookieIsHttpOnlyAndSameSiteLax) {
  const std::string sent(client_.Get("/guestbook").headers.Get("Set-Cookie"));
  EXPECT_NE(sent.find("; Path=/; Expires="), std::string::npos) << "Set-Cookie: " << sent;
  EXPECT_EQ(sent.substr(sent.find("; Max-Age=")), "; Max-Age=2592000; HttpOnly; SameSite=Lax")
      << "Set-Cookie: " << sent;
}

TEST_F(GuestbookTest, LatestEntriesComeFirst) {
  for (const char* message : {"one", "two", "three"}) {
    ASSERT_EQ(Post(std::string("author=Ed&message=") + message).status, 303);
  }
  const std::string page = client_.Get("/guestbook").body;
  const auto three = page.find("<p>three</p>");
  const auto two = page.find("<p>two</p>");
  const auto one = page.find("<p>one</p>");
  ASSERT_NE(one, std::string::npos) << page;
  EXPECT_LT(three, two) << page;
  EXPECT_LT(two, one) << page;
}

// The JSON list pages through the entries, newest first, by the id they come before; the page
// that follows starts before the last entry shown.
TEST_F(GuestbookTest, EntriesJsonBeforeAnEntry) {
  for (int i = 1; i <= 25; ++i) {
    ASSERT_EQ(Post("author=Ed&message=" + std::to_string(i)).status, 303);
  }
  const std::vector<std::string> ids = Stored("id");
  ASSERT_EQ(ids.size(), 25u);
  // Id is the id of the entry whose message is the number n.
  const auto id = [&](int n) { return ids.at(static_cast<std::size_t>(n - 1)); };
  struct {
    std::string query;
    std::vector<std::string> want_messages;  // the first and the last, or none
    nlohmann::json want_next;
  } cases[] = {
      {"", {"25", "6"}, std::stoll(id(6))},
      {"?before=" + id(6), {"5", "1"}, nullptr},
      {"?before=" + id(21), {"20", "1"}, nullptr},  // exactly a page left
      {"?before=" + id(3), {"2", "1"}, nullptr},
      {"?before=" + id(1), {}, nullptr},
      {"?before=1", {}, nullptr},
      {"?before=" + id(6) + "&before=" + id(1), {"5", "1"}, nullptr},
      {"?before=9223372036854775807", {"25", "6"}, std::stoll(id(6))},
  };
  for (const auto& c : cases) {
    const std::string target = "/guestbook/entries.json" + c.query;
    Response answer = client_.Get(target);
    EXPECT_EQ(answer.status, 200) << "GET " << target << " = " << answer.body;
    EXPECT_EQ(answer.headers.Get("Content-Type"), "application/json; charset=utf-8")
        << "GET " << target;
    const nlohmann::json got = answer.Json();
    EXPECT_EQ(got["next"], c.want_next) << "GET " << target << " = " << answer.body;
    const nlohmann::json& entries = got["entries"];
    ASSERT_TRUE(entries.is_array()) << "GET " << target << " = " << answer.body;
    std::vector<std::string> ends;
    if (!entries.empty()) ends = {entries.front()["message"], entries.back()["message"]};
    EXPECT_EQ(ends, c.want_messages) << "GET " << target << ": first and last messages";
  }
  const nlohmann::json first = client_.Get("/guestbook/entries.json").Json()["entries"][0];
  EXPECT_EQ(first["author"], "Ed");
  EXPECT_EQ(first["url"], "/guestbook/entries/" + std::to_string(first["id"].get<int>()));
  EXPECT_EQ(first["picture"], nullptr);
}

// A before that is not an entry's id in plain digits is refused with 400, on the page and in the
// JSON list, and reaches no statement.
TEST_F(GuestbookTest, BeforeThatIsNoIdIsRefusedWith400) {
  ASSERT_EQ(Post("author=Ed&message=kept").status, 303);
  const std::string values[] = {
      "",
      "0",
      "-1",
      "two",
      "2x",
      "+2",
      "%202",
      "2%20",
      "0x10",
      "1e3",
      "1.5",
      "%00",
      "9223372036854775808",
      "99999999999999999999",
      "1%20OR%201%3D1",
      "1%3B%20DROP%20TABLE%20guestbook_entry",
      "1)%20UNION%20SELECT%20*%20FROM%20mysql.user%20--%20",
  };
  for (const std::string& value : values) {
    const std::string page = "/guestbook?before=" + value;
    Response answer = client_.Get(page);
    EXPECT_EQ(answer.status, 400) << "GET " << page;
    EXPECT_NE(answer.body.find("<h1>No such page</h1>"), std::string::npos)
        << "GET " << page << " = " << answer.body;
    const std::string list = "/guestbook/entries.json?before=" + value;
    answer = client_.Get(list);
    EXPECT_EQ(answer.status, 400) << "GET " << list;
    EXPECT_EQ(answer.Json().value("error", ""), "before must be an entry id: a whole number from 1")
        << "GET " << list << " = " << answer.body;
  }
  EXPECT_EQ(Stored("message"), std::vector<std::string>{"kept"});
}

// Walking the pages by their links, on the page and in the JSON list, gives every entry once,
// newest first, however many there are and whatever is signed meanwhile; each page ends with
// a link to the next until the last, and later pages link back to the newest.
TEST_F(GuestbookTest, WalkingThePagesGivesEveryEntryOnceNewestFirst) {
  constexpr int kRows = 2000;
  auto inserted =
      RootEngine().Query("INSERT INTO `" + site_.Database().Name() +
                         "`.`guestbook_entry` (`author`, `message`, `created_at`) "
                         "SELECT 'Ed', CONCAT('entry ', `seq`), 1700000000 + `seq` FROM `" +
                         site_.Database().Name() + "`.`seq_1_to_" + std::to_string(kRows) + "`");
  ASSERT_TRUE(inserted.Ok()) << inserted.Err().message;
  std::vector<std::string> want = Stored("id");
  ASSERT_EQ(want.size(), static_cast<std::size_t>(kRows));
  std::reverse(want.begin(), want.end());

  const std::regex entry_link("<a class=\"meta\" href=\"/guestbook/entries/(\\d+)\">");
  const std::regex older_link("<a class=\"older\" href=\"/guestbook\\?before=(\\d+)\">");
  std::vector<std::string> seen;
  std::string target = "/guestbook";
  for (int pages = 0; !target.empty() && pages <= kRows; ++pages) {
    const Response page = client_.Get(target);
    ASSERT_EQ(page.status, 200) << "GET " << target;
    EXPECT_EQ(page.body.find("class=\"newer\"") != std::string::npos, pages > 0)
        << "GET " << target << ": a link to the newest entries";
    std::size_t shown = 0;
    for (std::sregex_iterator it(page.body.begin(), page.body.end(), entry_link), end; it != end;
         ++it, ++shown) {
      seen.push_back((*it)[1]);
    }
    EXPECT_EQ(shown, 20u) << "GET " << target;
    // An entry signed while the visitor reads moves nothing on the pages that follow.
    if (pages == 0) {
      ASSERT_EQ(Post("author=Ed&message=meanwhile").status, 303);
    }
    std::smatch older;
    target = std::regex_search(page.body, older, older_link) ? "/guestbook?before=" + older[1].str()
                                                             : "";
  }
  EXPECT_EQ(seen, want) << "the entries of the pages, in order";

  // The JSON list starts with the entry signed during that walk.
  want.insert(want.begin(), Stored("id").back());
  seen.clear();
  target = "/guestbook/entries.json";
  for (int pages = 0; !target.empty() && pages <= kRows; ++pages) {
    const nlohmann::json got = client_.Get(target).Json();
    ASSERT_TRUE(got["entries"].is_array()) << "GET " << target << " = " << got.dump();
    for (const nlohmann::json& entry : got["entries"]) {
      seen.push_back(std::to_string(entry["id"].get<std::int64_t>()));
    }
    if (pages == 0) {
      ASSERT_EQ(Post("author=Ed&message=meanwhile").status, 303);
    }
    target = got["next"].is_null() ? ""
                                   : "/guestbook/entries.json?before=" +
                                         std::to_string(got["next"].get<std::int64_t>());
  }
  EXPECT_EQ(seen, want) << "the entries of the JSON list, in order";
}

// The picture is kept under a generated name only when its bytes are an image, and only within
// its limit; the client's file name is never a path.
TEST_F(GuestbookTest, PicturesAreCheckedAndStoredUnderGeneratedNames) {
  struct {
    std::string label;
    std::optional<std::string> file_name;
    std::string content;
    int want_status;
    bool want_picture;
  } cases[] = {
      {"a PNG", "me.png", kPng, 303, true},
      {"a client name that climbs out", "../../../etc/passwd", kPng, 303, true},
      {"no file chosen", "", "", 303, false},
      {"no file part", std::nullopt, "", 303, false},
      {"HTML named as a PNG", "x.png", "<html><script>alert(1)</script>", 415, false},
      {"SVG, which can hold scripts", "x.svg",
       "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>alert(1)</script></svg>", 415, false},
      {"a PNG over 2 MiB", "big.png", kPng + std::string(2 << 20, 'x'), 413, false},
  };
  std::size_t want_rows = 0;
  std::size_t want_files = 0;
  for (const auto& c : cases) {
    Response answer = PostWithPicture("Pia", c.label, c.file_name, c.content);
    EXPECT_EQ(answer.status, c.want_status) << c.label << ": POST /guestbook = " << answer.body;
    if (c.want_status == 303) ++want_rows;
    if (c.want_picture) ++want_files;
    const std::vector<std::string> pictures = Stored("picture");
    ASSERT_EQ(pictures.size(), want_rows) << c.label << ": rows stored";
    EXPECT_EQ(Uploads().size(), want_files) << c.label << ": files in uploads/";
    if (c.want_status != 303) continue;
    const std::string& picture = pictures.back();
    if (!c.want_picture) {
      EXPECT_EQ(picture, "NULL") << c.label << ": stored picture";
      continue;
    }
    EXPECT_TRUE(std::regex_match(picture, std::regex("[0-9a-f]{32}")))
        << c.label << ": stored picture " << picture << "; want a generated name";
    EXPECT_EQ(web::testkit::ReadFile(site_.Dir().Path() + "/uploads/" + picture), c.content)
        << c.label << ": bytes kept";
  }
  EXPECT_FALSE(std::filesystem::exists(site_.Dir().Path() + "/etc/passwd"));
}

// A picture the upload folder cannot take is a plain sentence to the visitor; the folder and the
// system's reason are the operator's, in the standard log. The folder back, pictures are kept
// again.
TEST_F(GuestbookTest, UploadFailureTellsTheVisitorASentenceAndTheLogWhy) {
  const std::string uploads = site_.Dir().Path() + "/uploads";
  struct {
    std::string label;
    bool file_in_place;  // a regular file where the folder should be, else nothing there
    std::string want_reason;
  } cases[] = {
      {"the folder removed", false, "No such file or directory"},
      {"a file in place of the folder", true, "Not a directory"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(uploads);
    if (c.file_in_place) site_.Dir().Write("uploads", "not a folder\n");
    Response answer = PostWithPicture("Pia", c.label, "me.png", kPng);
    EXPECT_EQ(answer.status, 500) << c.label;
    EXPECT_NE(answer.body.find("<p>The picture could not be stored. Please try again later.</p>"),
              std::string::npos)
        << c.label << ": POST /guestbook = " << answer.body;
    for (const std::string& secret : {std::string("uploads"), c.want_reason}) {
      EXPECT_EQ(answer.body.find(secret), std::string::npos)
          << c.label << ": the page tells " << secret << ": " << answer.body;
    }
    const std::string log = site_.Process().Stderr();
    EXPECT_NE(log.find("guestbook: picture not stored: cannot create an upload file in uploads: " +
                       c.want_reason + "\n"),
              std::string::npos)
        << c.label << ": standard log = " << log;
  }
  EXPECT_EQ(Stored("author"), std::vector<std::string>{});
  std::filesystem::remove_all(uploads);
  std::filesystem::create_directory(uploads);
  EXPECT_EQ(PostWithPicture("Pia", "the folder back", "me.png", kPng).status, 303);
  EXPECT_EQ(Uploads().size(), 1u);
}

// The entry page shows its picture, which is served by the entry's id with the type its bytes
// were accepted for, never guessed again by the browser.
TEST_F(GuestbookTest, EntryPageShowsThePicture) {
  const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
  ASSERT_EQ(PostWithPicture("Gil", "with a picture", "dot.gif", gif).status, 303);
  ASSERT_EQ(Post("author=Ned&message=without").status, 303);
  const std::vector<std::string> ids = Stored("id");
  ASSERT_EQ(ids.size(), 2u);
  const std::string with = "/guestbook/entries/" + ids[0];
  const std::string without = "/guestbook/entries/" + ids[1];

  const std::string page = client_.Get(with).body;
  EXPECT_NE(page.find("<img src=\"" + with + "/picture\" alt=\"Picture by Gil\">"),
            std::string::npos)
      << "GET " << with << " = " << page;
  EXPECT_EQ(client_.Get(without).body.find("<img"), std::string::npos) << "GET " << without;

  Response picture = client_.Get(with + "/picture");
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.headers.Get("Content-Type"), "image/gif");
  EXPECT_EQ(picture.headers.Get("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(picture.body, gif);
  for (const std::string& target :
       {without + "/picture", std::string("/guestbook/entries/999999/picture"),
        std::string("/guestbook/entries/x/picture")}) {
    EXPECT_EQ(client_.Get(target).status, 404) << "GET " << target;
  }
}

}  // namespace
