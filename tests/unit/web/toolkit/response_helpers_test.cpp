// The toolkit's simple responses: text, request errors, JSON and redirects.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/response_recorder.h"
#include "web/toolkit/json_response.h"
#include "web/toolkit/redirect.h"
#include "web/toolkit/text_response.h"

namespace {

using testing_support::ResponseRecorder;

// What a response must look like once sent. Fields left empty are compared as well, so an empty
// location demands that no Location was sent.
struct Want {
  int status;
  std::string content_type;
  std::string location;  // empty for none
  std::string body;
};

// Check runs write against a fresh response and compares what went out.
void Check(const std::string& name, const std::function<void(web::ResponseTracker&)>& write,
           const Want& want) {
  ResponseRecorder recorder;
  // The helpers write to the tracker, which passes the response on to the recorder, where the
  // checks below read it.
  web::ResponseTracker tracker(recorder);
  write(tracker);
  EXPECT_EQ(recorder.status, want.status) << name << ": status";
  // Exactly one status must go out; this catches a helper that sends none or a second one.
  EXPECT_EQ(recorder.header_writes, 1) << name << ": statuses written";
  EXPECT_EQ(recorder.sent_headers.Get("Content-Type"), want.content_type) << name;
  EXPECT_EQ(recorder.sent_headers.Get("Location"), want.location) << name << ": Location";
  EXPECT_EQ(recorder.body, want.body) << name << ": body";
}

constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kJson = "application/json; charset=utf-8";

TEST(TextResponses, WriteTextAndWriteRequestError) {
  struct Case {
    std::string name;
    std::function<void(web::ResponseTracker&)> write;
    Want want;
  };
  const Case cases[] = {
      {"WriteText", [](auto& r) { web::WriteText(r, "hello\n"); }, {200, kText, "", "hello\n"}},
      {"WriteText 404", [](auto& r) { web::WriteText(r, "gone", 404); }, {404, kText, "", "gone"}},
      {"WriteRequestError 413",
       [](auto& r) {
         // The second value is used as the status when it is an HTTP error, and a line break is
         // added to the reason. WriteText, by contrast, sends its text unchanged.
         web::WriteRequestError(r, {"Too long.", 413});
       },
       {413, kText, "", "Too long.\n"}},
      {"WriteRequestError 400",
       [](auto& r) {
         web::WriteRequestError(r, {"Not JSON.", 400});
       },
       {400, kText, "", "Not JSON.\n"}},
      {"WriteRequestError without a code",
       [](auto& r) {
         // Zero is no HTTP status, so the answer falls back to 400 and the reason is still shown.
         web::WriteRequestError(r, {"Bad.", 0});
       },
       {400, kText, "", "Bad.\n"}},
      {"WriteRequestError with an errno",
       [](auto& r) {
         // An error code may hold a system error number instead of a status; 2 is outside the HTTP
         // range and must not be sent as one.
         web::WriteRequestError(r, {"Bad.", 2});
       },
       {400, kText, "", "Bad.\n"}},
      {"WriteRequestError 500, whose reason is the operator's",
       [](auto& r) {
         // With 500 the body is the generic phrase, so the path in the reason does not reach the
         // client.
         web::WriteRequestError(r, {"cannot write var/uploads/x: No space left on device", 500});
       },
       {500, kText, "", "Internal Server Error\n"}},
      {"WriteRequestError with a success status",
       [](auto& r) {
         // 200 is a valid status but not an error, and sending it would report a failed request as
         // a success.
         web::WriteRequestError(r, {"Bad.", 200});
       },
       {400, kText, "", "Bad.\n"}},
  };
  for (const Case& c : cases) Check(c.name, c.write, c.want);
}

TEST(WriteJson, StatusTypeAndBody) {
  struct Case {
    std::string name;
    // Nested braces whose first items are strings become an object, while {true, nullptr} becomes
    // an array. The strings are raw bytes: the lone E9 in "caf\xE9!" is not valid UTF-8 and must
    // come out as EF BF BD, the replacement character, instead of making the write fail.
    nlohmann::json value;
    int status;
    Want want;
  };
  const Case cases[] = {
      {"an object",
       {{"a", 1}, {"b", {true, nullptr}}},
       200,
       {200, kJson, "", "{\"a\":1,\"b\":[true,null]}\n"}},
      {"created", {{"id", 7}}, 201, {201, kJson, "", "{\"id\":7}\n"}},
      {"UTF-8 as it is",
       "\xC3\xA9\xF0\x9F\x98\x80",
       200,
       {200, kJson, "", "\"\xC3\xA9\xF0\x9F\x98\x80\"\n"}},
      {"controls escaped", "<\x01\">", 200, {200, kJson, "", "\"<\\u0001\\\">\"\n"}},
      {"invalid UTF-8 replaced", "caf\xE9!", 200, {200, kJson, "", "\"caf\xEF\xBF\xBD!\"\n"}},
  };
  for (const Case& c : cases) {
    Check(
        c.name, [&](web::ResponseTracker& r) { web::WriteJson(r, c.value, c.status); }, c.want);
  }
  // Every row above passes a status, so the default argument needs a call of its own.
  Check("the default status", [](web::ResponseTracker& r) { web::WriteJson(r, 1); },
        {200, kJson, "", "1\n"});
}

TEST(Redirect, LocationStatusAndBody) {
  struct Case {
    std::string location;
    int status;
    // Bytes that may not stand in a URL become "%" and two hex digits, so "/a b" gives "/a%20b".
    // An escape already there is left alone: "a%20b" must not turn into "a%2520b".
    std::string want_location;
  };
  const Case cases[] = {
      {"/guestbook", 303, "/guestbook"},
      {"/", 302, "/"},
      {"/search?q=a%20b&page=2#top", 307, "/search?q=a%20b&page=2#top"},
      {"https://[::1]:8080/a;b,c!$&'()*+=:@-._~", 308, "https://[::1]:8080/a;b,c!$&'()*+=:@-._~"},
      {"/a b", 303, "/a%20b"},
      {"/caf\xC3\xA9", 303, "/caf%C3%A9"},
      {"/bad\xFF", 303, "/bad%FF"},
      {"/\"<x>\\^`{|}", 303, "/%22%3Cx%3E%5C%5E%60%7B%7C%7D"},
      // A line break cannot end the field and start another one.
      {"/x\r\nSet-Cookie: a=b", 303, "/x%0D%0ASet-Cookie:%20a=b"},
  };
  for (const Case& c : cases) {
    // The body is expected to repeat the escaped location, not the one passed in, so raw line
    // breaks or angle brackets do not reappear there.
    Check("Redirect(" + c.location + ")",
          [&](web::ResponseTracker& r) { web::Redirect(r, c.location, c.status); },
          {c.status, kText, c.want_location, "Redirecting to " + c.want_location + "\n"});
  }
  Check("the default status", [](web::ResponseTracker& r) { web::Redirect(r, "/next"); },
        {303, kText, "/next", "Redirecting to /next\n"});
}

}  // namespace
