/*
 * Checks routing at three levels: turning a path pattern into a regular expression, matching one
 * route against a method and path, and running whole requests through a route table. The request
 * tests share one path: a table is filled, an Application takes the table's action, and a
 * ResponseRecorder keeps the status, headers and body that the assertions read. Registration order
 * counts, both for which handler answers and for the order of methods in Allow. When no route
 * fits, the answer comes from the default text, a replaced list, a wrapped page or the opt-in 405.
 */
#include "web/pipeline/route_table.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/response_recorder.h"
#include "web/pipeline/application.h"
#include "web/pipeline/request_context.h"

namespace web {
namespace {

using testing_support::MakeRequest;
using testing_support::ResponseRecorder;

// A ":name" becomes a named group of one or more characters other than "/", "#" and "?", so it
// stays within one path segment. A "**" may be empty and may span slashes; its groups are numbered
// from left to right, _1 then _2. A colon with no name after it, as in "/time:", stays literal,
// and so does the "." between two names, which is copied unescaped. Every result ends in "/?",
// which allows one trailing slash.
TEST(PatternToRegex, Captures) {
  struct {
    const char* pattern;
    const char* want;
  } cases[] = {
      {"/test", "/test/?"},
      {"/users/:id", "/users/(?P<id>[^/#?]+)/?"},
      {"/files/**", "/files/(?P<_1>[^#?]*)/?"},
      {"/a/**/b/**", "/a/(?P<_1>[^#?]*)/b/(?P<_2>[^#?]*)/?"},
      {"/x/:a.:b", "/x/(?P<a>[^/#?]+).(?P<b>[^/#?]+)/?"},
      {"/time:", "/time:/?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PatternToRegex(c.pattern), c.want) << "PatternToRegex(" << c.pattern << ")";
  }
}

// The whole path must match, so "/testing" and "/x/test" both miss "/test", and a second trailing
// slash is one too many. A GET route also takes HEAD, a POST route does not, and "*" takes any
// method. Methods and paths are compared with case. The "." in "/te.t" acts as a regular
// expression wildcard, which is why "/te-t" matches.
TEST(RouteEntry, Match) {
  struct {
    const char* method;
    const char* pattern;
    const char* request_method;
    const char* path;
    bool want;
    // Lists the params a match must set. Only these are looked up, so an unexpected extra param
    // would not fail a case.
    std::vector<std::pair<std::string, std::string>> params;
  } cases[] = {
      {"GET", "/test", "GET", "/test", true, {}},
      {"GET", "/test", "GET", "/test/", true, {}},
      {"GET", "/test", "HEAD", "/test", true, {}},
      {"GET", "/test", "POST", "/test", false, {}},
      {"GET", "/test", "get", "/test", false, {}},
      {"GET", "/test", "GET", "/Test", false, {}},
      {"GET", "/test", "GET", "/testing", false, {}},
      {"GET", "/test", "GET", "/test//", false, {}},
      {"GET", "/test", "GET", "/x/test", false, {}},
      {"POST", "/test", "HEAD", "/test", false, {}},
      {"*", "/any", "DELETE", "/any", true, {}},
      {"GET", "/users/:id", "GET", "/users/42", true, {{"id", "42"}}},
      {"GET", "/users/:id", "GET", "/users/42/", true, {{"id", "42"}}},
      {"GET", "/users/:id", "GET", "/users/", false, {}},
      {"GET", "/users/:id", "GET", "/users/4/2", false, {}},
      {"GET", "/files/**", "GET", "/files/a/b.txt", true, {{"_1", "a/b.txt"}}},
      {"GET", "/files/**", "GET", "/files/", true, {{"_1", ""}}},
      {"GET", "/files/**", "GET", "/files", false, {}},
      {"GET", "/te.t", "GET", "/te-t", true, {}},
      {"GET", "/bytes", "GET", "/bytes\xff", false, {}},
  };
  for (const auto& c : cases) {
    RouteEntry entry(c.method, c.pattern, {[] {}});
    RouteParams params;
    bool got = entry.Match(c.request_method, c.path, params);
    EXPECT_EQ(got, c.want) << c.method << " " << c.pattern << " vs " << c.request_method << " "
                           << c.path;
    for (const auto& [name, value] : c.params) {
      EXPECT_TRUE(params.Has(name)) << c.pattern << " " << c.path << ": no param " << name;
      EXPECT_EQ(params.Get(name), value) << c.pattern << " " << c.path << ": param " << name;
    }
  }
}

// Bad routes fail when they are built, not when a request arrives. Pattern text reaches the
// regular expression unescaped, so "(" opens a group that is never closed. A default-constructed
// Handler has nothing to call and is refused by a route and by the not-found page alike.
TEST(RouteEntry, RefusesBadPatternsAndHandlers) {
  EXPECT_THROW(RouteEntry("GET", "/(unclosed", {[] {}}), std::invalid_argument);
  EXPECT_THROW(RouteEntry("GET", "/x", {Handler()}), std::invalid_argument);
  EXPECT_THROW(RouteTable().SetNotFoundPage(Handler()), std::invalid_argument);
}

// Serve runs one request through an application whose only step is the route table.
void Serve(RouteTable& routes, Request request, ResponseRecorder& response) {
  Application app;
  // The table is provided under the Routes role, so a handler would ask for it by that type and
  // not as RouteTable.
  app.Services().ProvideAs<Routes>(routes);
  app.SetAction(routes.Action());
  app.ServeRequest(response, request);
}

// One table serves every case, while Serve builds a new Application for each request. The query is
// left out of matching, so "/users/42?x=1" gives id 42. A returned string becomes the body with
// status 200, and a returned pair or tuple gives status and body.
TEST(RouteTable, Dispatch) {
  RouteTable routes;
  routes.Register("GET", "/first", {[] { return "first"; }});
  // This pattern also matches "/first". It is registered later, so the expected body "first" shows
  // that the earlier route wins.
  routes.Register("GET", "/fir.t", {[] { return "second"; }});
  routes.Register("GET", "/users/:id",
                  {[](RouteParams& params) { return "user " + std::string(params.Get("id")); }});
  routes.Register("GET", "/created", {[](ResponseTracker& response) {
                    // The status written here stands: the 500 returned below is dropped, but the
                    // returned body is still sent, giving 201 with "body".
                    response.WriteStatus(201);
                    return std::make_pair(500, std::string("body"));
                  }});
  routes.Register("GET", "/status", {[] { return std::make_tuple(202, "accepted"); }});
  // An empty string still counts as an answer and gives 200, while the void handler of "/nothing"
  // sends nothing and leaves the recorder's status at 0.
  routes.Register("GET", "/empty", {[] { return std::string(); }});
  routes.Register("GET", "/nothing", {[] {}});
  routes.Register("GET", "/chain",
                  {[](RequestContext& context) {
                     // Proceed runs the second handler to its end, so "second" is written before
                     // this handler returns its own text.
                     context.Proceed();
                     return " then first";  // written after what Proceed wrote
                   },
                   [] { return "second"; }});
  // The route is provided as its Route role. The cast to a reference throws std::bad_cast if the
  // object behind it is not a RouteEntry.
  routes.Register("GET", "/route-role",
                  {[](Route& route) { return dynamic_cast<RouteEntry&>(route).Pattern(); }});

  struct {
    const char* target;
    int want_status;
    const char* want_body;
  } cases[] = {
      {"/first", 200, "first"},
      {"/users/42?x=1", 200, "user 42"},
      {"/created", 201, "body"},
      {"/status", 202, "accepted"},
      {"/empty", 200, ""},
      {"/nothing", 0, ""},
      {"/chain", 200, "second then first"},
      {"/route-role", 200, "/route-role"},
      {"/missing", 404, "404 page not found\n"},
  };
  for (const auto& c : cases) {
    ResponseRecorder response;
    Serve(routes, MakeRequest("GET", c.target), response);
    EXPECT_EQ(response.status, c.want_status) << "GET " << c.target;
    EXPECT_EQ(response.body, c.want_body) << "GET " << c.target;
  }
}

TEST(RouteTable, NotFoundList) {
  RouteTable routes;
  ResponseRecorder plain;
  Serve(routes, MakeRequest("POST", "/x"), plain);
  EXPECT_EQ(plain.sent_headers.Get("Content-Type"), "text/plain; charset=utf-8");

  // SetNotFound replaces the default list. Its handlers answer as route handlers do, so a returned
  // body gets 200; a page given to SetNotFoundPage gets 404 instead.
  routes.SetNotFound({[](Request& request) { return "no route for " + request.path; }});
  ResponseRecorder replaced;
  Serve(routes, MakeRequest("GET", "/x"), replaced);
  EXPECT_EQ(replaced.status, 200);
  EXPECT_EQ(replaced.body, "no route for /x");
}

// RegisterItems fills routes with the routes of a small collection.
void RegisterItems(RouteTable& routes) {
  // The order of these calls fixes the Allow values expected below. For "/items/42" the ":id"
  // routes come first, giving DELETE, PUT, POST, and then the literal route adds GET and HEAD.
  // HEAD is both implied by GET and registered by itself, yet is listed once.
  routes.Register("GET", "/items", {[] { return "list"; }});
  routes.Register("POST", "/items", {[] { return "created"; }});
  routes.Register("DELETE", "/items/:id", {[] { return "deleted"; }});
  routes.Register("PUT", "/items/:id", {[] { return "replaced"; }});
  routes.Register("POST", "/items/:id", {[] { return "posted"; }});
  routes.Register("GET", "/items/42", {[] { return "forty-two"; }});
  routes.Register("HEAD", "/items/42", {[] { return "head"; }});
  routes.Register("POST", "/upload", {[] { return "uploaded"; }});
}

// The 405 is given only when the table has opted in, the path matches some route and no matching
// route takes the method. Otherwise an unmatched request gets the plain 404. GET brings HEAD with
// it in Allow, but POST does not, so HEAD on "/upload" is refused with "POST" alone.
TEST(RouteTable, MethodNotAllowed) {
  struct {
    bool opted_in;
    const char* method;
    const char* target;
    int want_status;
    const char* want_allow;  // "" when the answer carries no Allow
    const char* want_body;
  } cases[] = {
      {true, "PATCH", "/items", 405, "GET, HEAD, POST", "405 method not allowed\n"},
      {true, "PATCH", "/items/?x=1", 405, "GET, HEAD, POST", "405 method not allowed\n"},
      {true, "GET", "/items/7", 405, "DELETE, PUT, POST", "405 method not allowed\n"},
      // Every route matching the path counts, each method once, HEAD registered or not.
      {true, "PATCH", "/items/42", 405, "DELETE, PUT, POST, GET, HEAD", "405 method not allowed\n"},
      {true, "HEAD", "/upload", 405, "POST", "405 method not allowed\n"},
      {true, "HEAD", "/items", 200, "", "list"},
      {true, "POST", "/items", 200, "", "created"},
      {true, "GET", "/nowhere", 404, "", "404 page not found\n"},
      {true, "GET", "/Items", 404, "", "404 page not found\n"},
      {false, "PATCH", "/items", 404, "", "404 page not found\n"},
      {false, "GET", "/upload", 404, "", "404 page not found\n"},
  };
  for (const auto& c : cases) {
    RouteTable routes;
    RegisterItems(routes);
    // Opting in after the routes are registered is enough, since the call comes before the request
    // is served.
    if (c.opted_in) routes.AnswerMethodNotAllowed();
    ResponseRecorder response;
    Serve(routes, MakeRequest(c.method, c.target), response);
    std::string request =
        std::string(c.method) + " " + c.target + (c.opted_in ? " with 405" : " without 405");
    EXPECT_EQ(response.status, c.want_status) << request << ": status";
    EXPECT_EQ(response.sent_headers.Get("Allow"), c.want_allow) << request << ": Allow";
    EXPECT_EQ(response.body, c.want_body) << request << ": body";
  }
}

// A page's returned body gets 404 unless the page chose a status, as the 410 and 503 cases do. An
// empty string is still an answer; only a page that sends nothing falls back to the default text.
// The text/plain type belongs to that fallback, so the other cases expect no Content-Type.
TEST(RouteTable, NotFoundPage) {
  struct Case {
    const char* name;
    Handler page;
    int want_status;
    const char* want_type;
    const char* want_body;
  };
  Case cases[] = {
      {"returns a body", [](Request& request) { return "<h1>No " + request.path + "</h1>"; }, 404,
       "", "<h1>No /gone</h1>"},
      {"returns an empty body", [] { return std::string(); }, 404, "", ""},
      {"returns its own status", [] { return std::make_pair(410, "gone for good"); }, 410, "",
       "gone for good"},
      {"wrote a status first",
       [](ResponseTracker& response) {
         // A status already written is kept, so the 404 does not replace this 503.
         response.WriteStatus(503);
         return "later";
       },
       503, "", "later"},
      {"answers nothing", [] {}, 404, "text/plain; charset=utf-8", "404 page not found\n"},
  };
  for (Case& c : cases) {
    RouteTable routes;
    routes.Register("GET", "/here", {[] { return "here"; }});
    // The page is moved out of its case, which is why the loop takes cases by non-const reference
    // and uses each page once.
    routes.SetNotFoundPage(std::move(c.page));
    ResponseRecorder missing;
    Serve(routes, MakeRequest("GET", "/gone"), missing);
    EXPECT_EQ(missing.status, c.want_status) << "page that " << c.name << ": status";
    EXPECT_EQ(missing.sent_headers.Get("Content-Type"), c.want_type)
        << "page that " << c.name << ": Content-Type";
    EXPECT_EQ(missing.body, c.want_body) << "page that " << c.name << ": body";

    // The page's 404 must not leak into requests that do match a route.
    ResponseRecorder found;
    Serve(routes, MakeRequest("GET", "/here"), found);
    EXPECT_EQ(found.status, 200) << "page that " << c.name << ": GET /here status";
  }
}

// What the router provides for a route's handlers (the params, the route, the route's context)
// lives on Dispatch's stack; a step that looks for it once Proceed has returned, or once a
// failure of the route has unwound to it, finds nothing instead of a dead object.
TEST(RouteTable, RouteServicesEndWithTheRoute) {
  struct Seen {
    // The starting values differ from the expected "not found", so a middleware that never reached
    // its lookups fails the test.
    std::string params = "unset", route = "unset";
    bool own_context = false;
  };
  // A value longer than the short-string buffer, so that a dead RouteParams points at freed heap.
  const std::string id(40, '7');
  const struct {
    const char* name;
    Handler route;
  } cases[] = {
      {"route answers", [](RouteParams& params) { return std::string(params.Get("id")); }},
      {"route fails",
       [](RouteParams&, Route&) -> std::string { throw std::runtime_error("route failed"); }},
  };
  for (const auto& c : cases) {
    Seen seen;
    RouteTable routes;
    routes.Register("GET", "/users/:id", {c.route});
    Application app;
    app.AddMiddleware([&seen](RequestContext& context) {
      try {
        // The route runs inside this call. Catching its failure here lets the same lookups run
        // whether the route returned or threw, and keeps the exception from leaving ServeRequest.
        context.Proceed();
      } catch (const std::runtime_error&) {
      }
      const RouteParams* params = context.Lookup<RouteParams>();
      seen.params = params ? std::string(params->Get("id")) : "not found";
      const Route* route = context.Lookup<Route>();
      seen.route = route ? dynamic_cast<const RouteEntry&>(*route).Pattern() : "not found";
      // Addresses are compared because a RequestContext is found in either case; it must be the
      // middleware's own and not the one provided for the route.
      seen.own_context = context.Lookup<RequestContext>() == &context;
    });
    app.SetAction(routes.Action());
    ResponseRecorder response;
    Request request = MakeRequest("GET", "/users/" + id);
    app.ServeRequest(response, request);
    EXPECT_EQ(seen.params, "not found") << c.name << ": RouteParams after the route";
    EXPECT_EQ(seen.route, "not found") << c.name << ": Route after the route";
    EXPECT_TRUE(seen.own_context) << c.name << ": RequestContext is not the chain's own again";
  }
}

// Registering a handler with an input nobody provides succeeds. The failure comes when the request
// is served, and it passes out of ServeRequest to the caller.
TEST(RouteTable, MissingInputFails) {
  struct Unregistered {};
  RouteTable routes;
  routes.Register("GET", "/", {[](Unregistered&) {}});
  ResponseRecorder response;
  try {
    Serve(routes, MakeRequest("GET", "/"), response);
    FAIL() << "no failure raised";
  } catch (const ValueNotFound& failure) {
    std::string message = failure.what();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The next check wants the type's name anywhere, which leaves the spelling of the enclosing
    // scopes open.
    EXPECT_EQ(message.rfind("Value not found for type web::", 0), 0) << message;
    EXPECT_NE(message.find("Unregistered"), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace web
