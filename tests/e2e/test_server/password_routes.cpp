// Routes that hash passwords, for the end-to-end test that hashing leaves the serving thread free.
#include <atomic>
#include <string>

#include "test_routes.h"
#include "web/passwords/password_check.h"
#include "web/passwords/password_hash.h"

namespace {

// Set while /_test/passwords/hash runs its hashes.
std::atomic<bool> hashing{false};

testing_support::TestRoutes routes([](web::Application&, web::RouteTable& table) {
  // Ten hashes and checks at the default cost: long enough to be seen running.
  table.Register("GET", "/_test/passwords/hash", {[] {
                   hashing = true;
                   bool all_ok = true;
                   for (int i = 0; i < 10; ++i) {
                     const std::string stored = web::HashPassword("correct horse").Value();
                     all_ok = all_ok && web::CheckPassword("correct horse", stored).ok;
                   }
                   hashing = false;
                   return all_ok ? "checked" : "a check failed";
                 }});
  table.Register("GET", "/_test/passwords/hashing",
                 {[] { return hashing ? std::string("yes") : std::string("no"); }});
});

}  // namespace
