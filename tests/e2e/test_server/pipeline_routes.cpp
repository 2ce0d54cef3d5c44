// Routes that exercise the HTTP layer's response rules.
#include <stdexcept>
#include <string>

#include "test_routes.h"
#include "web/http/request.h"
#include "web/pipeline/response_tracker.h"

namespace {

using web::Request;
using web::ResponseTracker;

testing_support::TestRoutes routes([](web::Application&, web::RouteTable& table) {
  table.Register("GET", "/_test/big", {[] { return std::string(3000, 'x'); }});
  table.Register("GET", "/_test/fits", {[] { return std::string(2048, 'x'); }});
  table.Register("GET", "/_test/nothing", {[] {}});
  // /_test/status/404 answers 404 with the body "status". std::stoi throws when the segment does
  // not begin with a number or does not fit an int, so such a request ends as a failing handler.
  table.Register("GET", "/_test/status/:code", {[](web::RouteParams& params) {
                   return std::make_pair(std::stoi(std::string(params.Get("code"))), "status");
                 }});
  // The two codes differ so that the status the client receives tells which call counted.
  table.Register("GET", "/_test/twice", {[](ResponseTracker& response) {
                   response.WriteStatus(201);
                   response.WriteStatus(202);
                 }});
  table.Register("GET", "/_test/late-header", {[](ResponseTracker& response) {
                   response.WriteStatus(200);
                   response.Headers().Set("X-Late", "1");
                   return "body";
                 }});
  // The value combines blanks at both ends, a CRLF and a bare LF, so one request covers each of
  // these cases.
  table.Register("GET", "/_test/header-break", {[](ResponseTracker& response) {
                   response.Headers().Set("X-Broken", "  one\r\ntwo\nthree  ");
                   return "ok";
                 }});
  table.Register("GET", "/_test/html", {[] { return "<html><body>hi</body></html>"; }});
  table.Register("POST", "/_test/echo", {[](Request& request) { return request.Body(); }});
  table.Register("POST", "/_test/ignore-body", {[] { return "ignored"; }});
  // The handler throws before it writes anything, leaving the callback registered. The callback
  // throws as well if it runs while the recorded status is still 0, which puts a second failure
  // inside the handling of the first; with a status recorded it does nothing.
  table.Register("GET", "/_test/fail-while-answering", {[](ResponseTracker& response) {
                   response.OnBeforeWrite([](ResponseTracker& tracker) {
                     if (tracker.RecordedStatus() == 0) throw std::runtime_error("in callback");
                   });
                   throw std::runtime_error("handler failed");
                 }});
});

}  // namespace
