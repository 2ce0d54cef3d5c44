/*
 * Drives the request pipeline with in-memory requests and a recorder in place of a connection.
 * Handlers run in the order they were added, with the action last, and their parameters are found
 * by type among the request's services, then the application's. A handler may call Proceed to run
 * the rest of the chain inside itself; if it returns without doing so, the chain goes on after it
 * unless a response has been written. The registry and the response tracker are also tested alone,
 * as is a failure to listen.
 */
#include "web/pipeline/application.h"

#include <gtest/gtest.h>

#include <string>

#include "support/response_recorder.h"
#include "web/pipeline/request_context.h"

namespace web {
namespace {

using testing_support::MakeRequest;
using testing_support::ResponseRecorder;

// Trace records which steps ran, in order.
struct Trace {
  // Lower case marks a step's entry, upper case its return from Proceed, and 'z' the action.
  std::string steps;
};

// Step returns a middleware step that appends its letter to the request's trace and does what
// its mode says.
enum class Does { kNothing, kProceed, kWrite };

// The letter and mode are captured by value because the handler outlives this call; the trace,
// context and response are supplied by type on each run.
Handler Step(char letter, Does does) {
  return [letter, does](Trace& trace, RequestContext& context, ResponseTracker& response) {
    trace.steps += letter;
    if (does == Does::kProceed) {
      context.Proceed();
      // For 'b' this gives 'B'. It is appended only once the later steps have finished, so nested
      // steps show up in reverse order.
      trace.steps += static_cast<char>(letter - 'a' + 'A');  // upper case: after Proceed
    } else if (does == Does::kWrite) {
      response.WriteStatus(204);
    }
  };
}

// With two proceeding steps and a plain one, a, b and c enter, the action adds z, then b and a
// resume: "abczBA". In "ab" the second step writes 204, so neither the third step nor the action
// runs. Status 0 means that nothing was written.
TEST(Application, ChainOrderAndEarlyStop) {
  struct {
    std::vector<Does> steps;
    std::string want_trace;
    int want_status;
  } cases[] = {
      {{Does::kNothing, Does::kNothing}, "abz", 0},
      {{Does::kProceed, Does::kNothing}, "abzA", 0},
      {{Does::kNothing, Does::kWrite, Does::kNothing}, "ab", 204},
      {{Does::kProceed, Does::kWrite, Does::kNothing}, "abA", 204},
      {{Does::kProceed, Does::kProceed, Does::kNothing}, "abczBA", 0},
      {{Does::kWrite}, "a", 204},
  };
  for (const auto& c : cases) {
    Application app;
    Trace trace;
    // Provided on the application, so each handler finds it through the request's fallback to the
    // application's services.
    app.Services().Provide(trace);
    char letter = 'a';
    for (Does does : c.steps) app.AddMiddleware(Step(letter++, does));
    app.SetAction([](Trace& seen) { seen.steps += 'z'; });
    ResponseRecorder response;
    Request request = MakeRequest("GET", "/");
    app.ServeRequest(response, request);
    EXPECT_EQ(trace.steps, c.want_trace) << "case " << c.want_trace;
    EXPECT_EQ(response.status, c.want_status) << "case " << c.want_trace;
  }
}

TEST(Application, RegistersTheRequestServices) {
  Application app;
  bool called = false;
  app.AddMiddleware(
      [&](ResponseTracker&, Request& request, RequestContext&, logging::ServerLog&, ResultWriter&) {
        called = true;
        EXPECT_EQ(request.path, "/p");
      });
  ResponseRecorder response;
  Request request = MakeRequest("GET", "/p");
  app.ServeRequest(response, request);
  // Without this flag the test would pass even if the handler, and the path check inside it, never
  // ran.
  EXPECT_TRUE(called);
}

// Adding a handler with an unknown parameter type succeeds; the lookup fails only when its turn
// comes, and the exception leaves ServeRequest before later steps run.
TEST(Application, MissingInputAbortsTheRequest) {
  struct Missing {};
  Application app;
  bool later_ran = false;
  app.AddMiddleware([](Missing&) {});
  app.AddMiddleware([&] { later_ran = true; });
  ResponseRecorder response;
  Request request = MakeRequest("GET", "/");
  EXPECT_THROW(app.ServeRequest(response, request), ValueNotFound);
  EXPECT_FALSE(later_ran);
}

TEST(Application, RequestsDoNotShareServices) {
  struct Value {
    int n;
  };
  Application app;
  std::vector<int> seen;
  app.AddMiddleware([&](RequestContext& context) {
    // Records -1 when no value is found; a value left over from the first request would make the
    // second record 7.
    seen.push_back(context.Lookup<Value>() ? context.Lookup<Value>()->n : -1);
    // Static because the registry keeps the object's address, and this entry stays in place after
    // the handler has returned.
    static Value value{7};
    context.Registry().Provide(value);  // for the rest of this request, and only this one
  });
  for (int i = 0; i < 2; ++i) {
    ResponseRecorder response;
    Request request = MakeRequest("GET", "/");
    app.ServeRequest(response, request);
  }
  EXPECT_EQ(seen, (std::vector<int>{-1, -1}));
}

// What a step provides reaches the steps after it for as long as the step runs: a step that
// shadows an earlier step's value gives it back when it returns, and a step that returns
// without Proceed takes its value with it.
TEST(Application, ProvisionsEndWithTheirStep) {
  struct Value {
    char name;
  };
  Application app;
  std::string seen;
  auto see = [&seen](const char* where, RequestContext& context) {
    const Value* value = context.Lookup<Value>();
    seen += std::string(where) + "=" + (value ? value->name : '-') + " ";
  };
  auto providing = [&see](char name, bool proceeds) {
    return [&see, name, proceeds](RequestContext& context) {
      Value value{name};
      // Declared after the value, so it is destroyed first and the entry is withdrawn while the
      // value still exists.
      Provision provided = context.Provide(value);
      // Returning here ends the provision at once, so the action that runs next sees the earlier
      // step's value and not this one.
      if (!proceeds) return;
      context.Proceed();
      see(std::string{name, '\''}.c_str(), context);
    };
  };
  app.AddMiddleware(providing('a', true));
  app.AddMiddleware(providing('b', true));
  app.AddMiddleware(providing('c', false));
  app.SetAction([&see](RequestContext& context) { see("action", context); });
  ResponseRecorder response;
  Request request = MakeRequest("GET", "/");
  app.ServeRequest(response, request);
  // The third step's c is already withdrawn when the action runs, so the action sees b. The second
  // step still sees its own b after Proceed, and once it returns the first step sees a again.
  EXPECT_EQ(seen, "action=b b'=b a'=a ");
}

class Greeter : public Role {
 public:
  virtual std::string Greet() const = 0;
};
class English final : public Greeter {
 public:
  std::string Greet() const override { return "hello"; }
};

TEST(ServiceRegistry, Lookup) {
  ServiceRegistry parent;
  ServiceRegistry child(&parent);
  int in_parent = 1, in_child = 2;
  parent.Provide(in_parent);
  EXPECT_EQ(child.Lookup<int>(), &in_parent) << "falls back to the parent";
  child.Provide(in_child);
  EXPECT_EQ(child.Lookup<int>(), &in_child) << "the request's own entry wins";
  int replacement = 3;
  child.Provide(replacement);
  EXPECT_EQ(child.Lookup<int>(), &replacement) << "a second Provide replaces";
  EXPECT_EQ(child.Lookup<double>(), nullptr);

  English english;
  // This miss must not stick: the same lookup succeeds below once the parent gains an entry.
  EXPECT_EQ(child.Lookup<Greeter>(), nullptr);
  parent.Provide(english);  // under its own type, found by the role it implements
  ASSERT_NE(child.Lookup<Greeter>(), nullptr);
  EXPECT_EQ(child.Lookup<Greeter>()->Greet(), "hello");
  EXPECT_EQ(child.Lookup<English>(), &english);
}

TEST(ResponseTracker, CallbacksRunNewestFirstBeforeTheStatus) {
  ResponseRecorder recorder;
  ResponseTracker tracker(recorder);
  std::string order;
  tracker.OnBeforeWrite([&](ResponseTracker& t) {
    order += '1';
    t.Headers().Set("X-First", "1");
  });
  tracker.OnBeforeWrite([&](ResponseTracker&) { order += '2'; });
  EXPECT_FALSE(tracker.IsWritten());
  // A body written without a status sends 200, and the callbacks run before that.
  tracker.WriteBody("abc");
  EXPECT_EQ(order, "21");
  EXPECT_EQ(recorder.status, 200);
  EXPECT_EQ(recorder.sent_headers.Get("X-First"), "1") << "callbacks run before headers freeze";
  EXPECT_EQ(tracker.RecordedStatus(), 200);
  EXPECT_EQ(tracker.BytesWritten(), 3);

  tracker.WriteStatus(500);
  EXPECT_EQ(order, "2121") << "a later status runs the callbacks again";
  // The tracker records the latest status, 500, while the recorder keeps the 200 already sent, so
  // the two differ from here on.
  EXPECT_EQ(tracker.RecordedStatus(), 500);
  EXPECT_EQ(recorder.status, 200) << "the first status is the one sent";
}

// A listening failure comes back to the caller, which decides how the process ends; the
// process goes on here.
TEST(Application, ListenFailureIsReturned) {
  // The first address has no colon to set off a port, and the second has a port above 65535, so
  // both fail whatever ports are free on the machine.
  const struct {
    std::string address;
    std::string want;
  } cases[] = {
      {"8080", "listen tcp 8080: missing port in address"},
      {":70000", "listen tcp :70000: invalid port 70000"},
  };
  for (const auto& c : cases) {
    Application app;
    base::Result<void> served = app.Listen(c.address, ServerOptions{});
    ASSERT_FALSE(served) << "Listen(" << c.address << ") served; want a failure";
    EXPECT_EQ(served.Err().message, c.want) << "Listen(" << c.address << ")";
  }
}

}  // namespace
}  // namespace web
