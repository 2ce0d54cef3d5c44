// The notes site end to end: its built executable on a scratch server and database, through the
// test client as a browser (or, without Origin, a script) would use it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "web/testkit/scratch_site.h"

namespace {

using web::testkit::Field;
using web::testkit::File;
using web::testkit::Response;
using web::testkit::ScratchSite;
using web::testkit::TestClient;

// The templates from the sources; images into the run directory's uploads/.
const web::testkit::SiteSettings kNotes = {{"TemplatePath", TRELLIS_SOURCE_DIR "/static/templates"},
                                           {"UploadDir", "uploads"}};

// A PNG signature and the start of its header chunk: enough for the sniffer.
const std::string kPng =
    std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01", 24) + std::string(100, '\x7f');

bool Holds(const std::string& text, const std::string& what) {
  return text.find(what) != std::string::npos;
}

// NotesTest runs the site, and signs up users whose clients follow redirects.
class NotesTest : public testing::Test {
 protected:
  // Returns a client that is signed in and goes on following redirects, so its answers are those
  // of the final page.
  TestClient SignedUp(const std::string& name) {
    TestClient client = site_.Client();
    client.FollowRedirects();
    const Response answer = client.PostForm("/signup", {{"name", name}, {"password", "secret123"}});
    // A refused sign-up would stay on /signup, so ending at /notes shows that the account was made
    // and the session accepted. A failure is recorded but does not stop the calling test.
    EXPECT_EQ(answer.target, "/notes") << answer.status << " " << answer.body;
    return client;
  }

  // Uploads lists the files in the upload folder.
  std::vector<std::string> Uploads() const {
    std::vector<std::string> names;
    // Throws if the folder is missing; the site makes it at start-up, before any test body runs.
    for (const auto& entry : std::filesystem::directory_iterator(site_.Dir().Path() + "/uploads")) {
      names.push_back(entry.path().filename());
    }
    return names;
  }

  // gtest builds a new fixture for each test, so each one has its own site and begins without
  // users or notes.
  ScratchSite site_{NOTES_BINARY, kNotes};
};

TEST_F(NotesTest, SignsUpRefusingTakenNamesAndBadForms) {
  SignedUp("ann");
  TestClient client = site_.Client();
  // " ANN " is trimmed to "ANN" and still clashes with "ann", so the unique index must ignore
  // case. The long name is 41 characters, one over the limit.
  const struct {
    std::string label, name, password;
    int want_status;
    std::string want_text;
  } cases[] = {
      {"a taken name", "ann", "other-secret", 409, "That name is taken."},
      {"a taken name in other case", " ANN ", "other-secret", 409, "That name is taken."},
      {"no name", "", "secret123", 422, "A name of up to 40 characters"},
      {"a short password", "bo", "short", 422, "a password of 8 or more"},
      {"a long name", std::string(41, 'x'), "secret123", 422, "A name of up to 40"},
      {"a name not UTF-8", "b\xff", "secret123", 422, "A name of up to 40"},
  };
  for (const auto& c : cases) {
    const Response answer =
        client.PostForm("/signup", {{"name", c.name}, {"password", c.password}});
    EXPECT_EQ(answer.status, c.want_status) << c.label;
    EXPECT_TRUE(Holds(answer.body, c.want_text)) << c.label << ": " << answer.body;
    // This client does not follow redirects, so 303 is the guard sending it to sign in: the
    // refused sign-up left no session behind.
    EXPECT_EQ(client.Get("/notes").status, 303) << c.label << ": signed in all the same";
  }
}

TEST_F(NotesTest, SignsInWithTheRightPasswordOnlyAndOut) {
  // Only the account is needed; the signed-in client is dropped.
  SignedUp("ann");
  const struct {
    std::string label, name, password;
    int want_status;
  } cases[] = {
      {"a wrong password", "ann", "secret124", 403},
      {"an unknown name", "nobody", "secret123", 403},
      {"the right password", "ann", "secret123", 303},
  };
  for (const auto& c : cases) {
    // A new client for each case, so no session is carried over from the one before.
    TestClient client = site_.Client();
    const Response answer =
        client.PostForm("/signin", {{"name", c.name}, {"password", c.password}});
    EXPECT_EQ(answer.status, c.want_status) << c.label << ": " << answer.body;
    if (c.want_status == 403) {
      EXPECT_TRUE(Holds(answer.body, "Wrong name or password.")) << c.label;
      EXPECT_EQ(client.Get("/notes").status, 303) << c.label << ": signed in all the same";
    } else {
      EXPECT_EQ(answer.headers.Get("Location"), "/notes");
      EXPECT_EQ(client.Get("/notes").status, 200);
      // Switched on only now, since the checks above read the redirect itself and those below read
      // the page it leads to.
      client.FollowRedirects();
      const Response out = client.PostForm("/signout", {});
      EXPECT_EQ(out.target, "/signin");
      // The message was put in the renewed session at sign-out and must survive the redirect to
      // this page.
      EXPECT_TRUE(Holds(out.body, "You are signed out.")) << out.body;
      // Shows that the session is really over: the guard turns the same client away again.
      EXPECT_EQ(client.Get("/notes").target, "/signin?next=%2Fnotes");
    }
  }
}

// The guard sends a browser to sign in and back where it was going, only ever on this site;
// other methods are refused outright.
TEST_F(NotesTest, GuardSendsToSignInAndBack) {
  SignedUp("ann");
  TestClient client = site_.Client();
  const struct {
    std::string method, target;
    int want_status;
    std::string want_location;
  } guarded[] = {
      {"GET", "/notes?before=3", 303, "/signin?next=%2Fnotes%3Fbefore%3D3"},
      {"GET", "/api/notes", 303, "/signin?next=%2Fapi%2Fnotes"},
      {"GET", "/images/0123abcd", 303, "/signin?next=%2Fimages%2F0123abcd"},
      {"POST", "/notes", 403, ""},
      {"POST", "/api/notes", 403, ""},
  };
  for (const auto& g : guarded) {
    // The same JSON body goes with each method and does not matter, since these requests are
    // turned away before a handler reads it.
    const Response answer = client.Send(g.method, g.target, "{}", "application/json");
    EXPECT_EQ(answer.status, g.want_status) << g.method << " " << g.target;
    // A missing header reads as empty, so the POST cases also check that no redirect is offered.
    EXPECT_EQ(answer.headers.Get("Location"), g.want_location) << g.method << " " << g.target;
  }
  // The escaped next of the query must arrive decoded in the form's hidden field, or signing in
  // would lose the way back.
  const Response form = client.Get("/signin?next=%2Fnotes%3Fbefore%3D3");
  EXPECT_TRUE(Holds(form.body, R"(name="next" value="/notes?before=3")")) << form.body;
  // A target starting with two slashes looks like a local path, but browsers read it as another
  // host, so it must fall back to /notes just as a full address does.
  const struct {
    std::string next, want_location;
  } nexts[] = {{"/notes?before=3", "/notes?before=3"},
               {"//evil.example/", "/notes"},
               {"https://evil.example/", "/notes"}};
  for (const auto& n : nexts) {
    // A new client each time, so every sign-in starts without a session.
    TestClient fresh = site_.Client();
    const Response answer =
        fresh.PostForm("/signin", {{"name", "ann"}, {"password", "secret123"}, {"next", n.next}});
    EXPECT_EQ(answer.headers.Get("Location"), n.want_location) << n.next;
  }
}

TEST_F(NotesTest, RefusesNotesThatCannotBeKeptWithTheFormAsSent) {
  TestClient client = SignedUp("ann");
  ASSERT_EQ(client.Get("/notes").status, 200);
  // The text of 2001 bytes is one over the limit. The last case sends a good image with an empty
  // text, to show that a valid file is removed as well when the note is refused.
  const struct {
    std::string label, text, image;
    std::string want_error;
  } cases[] = {
      {"no text", "  \n", "", "Please write a note."},
      {"too long a text", std::string(2001, 'x'), "", "Please keep the note to 2000 bytes."},
      {"a text not UTF-8", "caf\xe9", "", "Please send the note as UTF-8 text."},
      {"HTML as the image", "a note", "<html><script>alert(1)</script>",
       "The image must be a PNG, JPEG, GIF or WebP picture."},
      {"a PNG but no text", "", kPng, "Please write a note."},
  };
  for (const auto& c : cases) {
    std::vector<web::testkit::MultipartPart> parts = {Field("text", c.text)};
    // The name and type claim a PNG in every case, so the HTML can only be told by its contents.
    if (!c.image.empty()) parts.push_back(File("image", "me.png", c.image, "image/png"));
    const Response answer = client.PostMultipart("/notes", parts);
    EXPECT_EQ(answer.status, 422) << c.label;
    EXPECT_TRUE(Holds(answer.body, "<p class=\"error\">" + c.want_error + "</p>"))
        << c.label << ": " << answer.body;
    // The text must come back byte for byte, including the blanks that trimming takes off and the
    // byte that is not UTF-8.
    EXPECT_TRUE(Holds(answer.body, ">" + c.text + "</textarea>")) << c.label << ": text not kept";
  }
  // Checked once after all the cases, two of which sent a file.
  EXPECT_EQ(Uploads(), std::vector<std::string>()) << "a refused note's files are left";
  EXPECT_EQ(client.Get("/api/notes").Json()["notes"].size(), 0u);
}

TEST_F(NotesTest, KeepsAnImageAndServesItBackToItsOwnerOnly) {
  TestClient ann = SignedUp("ann");
  ann.Get("/notes");
  // An image field left empty, as browsers send it, is no image.
  EXPECT_EQ(
      ann.PostMultipart("/notes", {Field("text", "no picture"), File("image", "", "")}).target,
      "/notes");
  // The list is newest first, so index 0 is the note just saved.
  EXPECT_TRUE(ann.Get("/api/notes").Json()["notes"][0]["image"].is_null());
  EXPECT_EQ(Uploads().size(), 0u);
  // A second file, under another field, is not kept.
  Response saved = ann.PostMultipart(
      "/notes", {Field("text", "with a picture"), File("image", "me.png", kPng, "image/png"),
                 File("other", "x.bin", "stray bytes")});
  EXPECT_EQ(saved.target, "/notes");
  // The body is that of the page after the redirect, so it shows the flash message and, further
  // down, the new image.
  EXPECT_TRUE(Holds(saved.body, "Note saved.")) << saved.body;
  const nlohmann::json note = ann.Get("/api/notes").Json()["notes"][0];
  ASSERT_TRUE(note["image"].is_string()) << note.dump();
  const std::string image = note["image"];
  // The page and the API must give the same address for the image.
  EXPECT_TRUE(Holds(saved.body, "<img src=\"" + image + "\"")) << saved.body;
  // Two files were sent and one remains, the one in the image field.
  EXPECT_EQ(Uploads().size(), 1u);

  const Response fetched = ann.Get(image);
  EXPECT_EQ(fetched.status, 200);
  EXPECT_EQ(fetched.headers.Get("Content-Type"), "image/png");
  EXPECT_EQ(fetched.headers.Get("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(fetched.headers.Get("Cache-Control"), "private");
  // Compares all the bytes, including the zero bytes in the header, so a copy cut short at a zero
  // would fail.
  EXPECT_EQ(fetched.body, kPng);

  // Another user sees neither the note nor its image; nor does anyone an image no note has.
  TestClient bo = SignedUp("bo");
  EXPECT_FALSE(Holds(bo.Get("/notes").body, "with a picture"));
  EXPECT_EQ(bo.Get("/api/notes").Json()["notes"].size(), 0u);
  // Three ways to miss: an image that exists but is ann's, a name that no note holds, and an
  // escaped path that climbs out of the upload folder towards the configuration file.
  for (const std::string& target : {image, std::string("/images/0123abcd"),
                                    std::string("/images/..%2F..%2Fconf%2Fconfig.ini")}) {
    const Response refused = bo.Get(target);
    EXPECT_EQ(refused.status, 404) << target;
    EXPECT_NE(refused.body, kPng) << target;
  }
  // The owner gets the same 404 for a name that none of her notes holds.
  EXPECT_EQ(ann.Get("/images/0123abcd").status, 404);
}

TEST_F(NotesTest, ApiListsAndCreatesWhatThePageShows) {
  TestClient client = SignedUp("ann");
  client.Get("/notes");
  // The blanks around the text go, while the markup stays as it is in JSON and is escaped only on
  // the HTML page.
  Response created = client.PostJson("/api/notes", {{"text", "  from JSON <b>  "}});
  EXPECT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(created.Json()["text"], "from JSON <b>");
  EXPECT_TRUE(created.Json()["image"].is_null());
  EXPECT_TRUE(Holds(client.Get("/notes").body, ">from JSON &lt;b&gt;</div>"));
  const nlohmann::json list = client.Get("/api/notes").Json();
  // Ties the id given on creation to the stored row.
  EXPECT_EQ(list["notes"][0]["id"], created.Json()["id"]);

  // The first three are well-formed JSON without a usable text and reach the note's own check,
  // hence 422. A wrong content type gives 415 and JSON that breaks off gives 400.
  const struct {
    std::string label, body, content_type;
    int want_status;
  } refused[] = {
      {"no text", R"({"text": " "})", "application/json", 422},
      {"a number for text", R"({"text": 5})", "application/json", 422},
      {"no object", R"(["a note"])", "application/json", 422},
      {"no JSON", "text=a+note", "application/x-www-form-urlencoded", 415},
      {"broken JSON", R"({"text": )", "application/json", 400},
  };
  for (const auto& r : refused) {
    const Response answer =
        client.Send("POST", "/api/notes", r.body, r.content_type, {{"Accept", "application/json"}});
    EXPECT_EQ(answer.status, r.want_status) << r.label << ": " << answer.body;
    // Errors must be JSON as well, because the request asks for it with Accept.
    EXPECT_TRUE(answer.Json().is_object()) << r.label;
  }
  // Still the single note from above, so none of the refused requests stored anything.
  EXPECT_EQ(client.Get("/api/notes").Json()["notes"].size(), 1u);
}

// 25 notes come in pages of 10, newest first; each page's cursors lead to its neighbours.
TEST_F(NotesTest, PagesThroughNotesByCursor) {
  TestClient client = SignedUp("ann");
  client.Get("/notes");
  for (int i = 1; i <= 25; ++i) {
    // Stops the test at the first failure, as everything below counts on exactly 25 notes.
    ASSERT_EQ(client.PostJson("/api/notes", {{"text", "note " + std::to_string(i)}}).status, 201);
  }
  std::vector<std::string> seen;
  nlohmann::json page = client.Get("/api/notes").Json();
  // Nothing is newer than the first page, so it has no cursor upwards.
  EXPECT_TRUE(page["after"].is_null());
  // Three pages are expected, 25 to 16, 15 to 6 and 5 to 1, the last with a null before. The bound
  // of five ends the loop even if a cursor led round in circles.
  for (int pages = 0; pages < 5; ++pages) {
    for (const auto& note : page["notes"]) seen.push_back(note["text"]);
    if (page["before"].is_null()) break;
    page = client.Get("/api/notes?before=" + page["before"].dump()).Json();
  }
  ASSERT_EQ(seen.size(), 25u);
  EXPECT_EQ(seen.front(), "note 25");
  EXPECT_EQ(seen.back(), "note 1");
  // The last page's after cursor leads back to the page above it, on the HTML page too.
  const Response newer = client.Get("/notes?after=" + page["after"].dump());
  EXPECT_TRUE(Holds(newer.body, ">note 6</div>")) << newer.body;
  EXPECT_TRUE(Holds(newer.body, ">note 15</div>")) << newer.body;
  EXPECT_FALSE(Holds(newer.body, ">note 5</div>")) << newer.body;
  // The page's own cursors are the ids at its ends: 6, the oldest, leads down and 15, the newest,
  // leads up.
  EXPECT_TRUE(Holds(newer.body, R"(href="/notes?before=6")")) << newer.body;
  EXPECT_TRUE(Holds(newer.body, R"(href="/notes?after=15")")) << newer.body;
  // Zero, a negative number, an exponent, a word, and both cursors at once: each is refused rather
  // than read as the first page.
  for (const std::string query :
       {"before=0", "after=-1", "before=1e3", "before=x", "after=3&before=9"}) {
    EXPECT_EQ(client.Get("/notes?" + query).status, 400) << query;
    const Response api = client.Get("/api/notes?" + query, {{"Accept", "application/json"}});
    EXPECT_EQ(api.status, 400) << query;
    EXPECT_TRUE(api.Json()["error"].is_string()) << query << ": " << api.body;
  }
}

TEST_F(NotesTest, AnswersAnUnknownPathWithItsOwnPage) {
  // Not signed in, and still answered with 404 instead of being sent to sign in, as the guard
  // stands only on the notes' routes.
  TestClient client = site_.Client();
  const Response answer = client.Get("/no/such/page");
  EXPECT_EQ(answer.status, 404);
  EXPECT_EQ(answer.headers.Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_TRUE(Holds(answer.body, "<title>No such page - Notes</title>")) << answer.body;
}

// A client that sends no Origin (a script, curl) proves an unsafe request with the session's
// token alone: without it, every form and the API are refused.
TEST_F(NotesTest, RefusesUnsafeRequestsWithoutTheToken) {
  TestClient client = SignedUp("ann");
  // Set after signing up, which went through with the Origin header. Redirects are off so that the
  // 303 of a form is seen itself.
  client.SendOrigin(false).FollowRedirects(false);
  // The token is dereferenced below, so the test must stop here without one.
  ASSERT_TRUE(client.CsrfToken());
  const web::testkit::MultipartBody multipart =
      web::testkit::EncodeMultipart({Field("text", "a note")});
  // Signing out comes last, because it ends the session that the other two cases need.
  const struct {
    std::string target, body, content_type;
    int want_with_token;
  } cases[] = {
      {"/notes", multipart.body, multipart.content_type, 303},
      {"/api/notes", R"({"text": "a note"})", "application/json", 201},
      {"/signout", "", "application/x-www-form-urlencoded", 303},
  };
  for (const auto& c : cases) {
    // Each request is sent twice with the same body, so the token header alone makes the
    // difference.
    const Response refused = client.Send("POST", c.target, c.body, c.content_type);
    EXPECT_EQ(refused.status, 403) << c.target << ": " << refused.body;
    const Response passed = client.Send("POST", c.target, c.body, c.content_type,
                                        {{"X-CSRF-Token", *client.CsrfToken()}});
    EXPECT_EQ(passed.status, c.want_with_token) << c.target << ": " << passed.body;
  }
  // This client has not loaded a page yet, so it has no token to send, and the right password does
  // not help it.
  TestClient signed_in = site_.Client();
  signed_in.SendOrigin(false);
  EXPECT_EQ(signed_in.PostForm("/signin", {{"name", "ann"}, {"password", "secret123"}}).status, 403)
      << "signed in without the sign-in page's token";
  // Loading the form gives the client its token, after which the very same post passes.
  signed_in.Get("/signin");
  EXPECT_EQ(signed_in.PostForm("/signin", {{"name", "ann"}, {"password", "secret123"}}).status,
            303);
  // One note from the form and one from the API, each from the attempt with the token; the refused
  // attempts stored nothing.
  EXPECT_EQ(signed_in.Get("/api/notes").Json()["notes"].size(), 2u);
}

}  // namespace
