// The registry's rules without a database: each sync is a function that answers as the case
// says, and the log is a file of the test's own.
#include "orm/model_registry.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <typeindex>
#include <vector>

#include "base/unique_fd.h"
#include "log/standard_log.h"

namespace {

// Only the typeid of these two is used, so empty types are enough: one that the cases register or
// refuse, and one that is never registered.
struct Entry {};
struct Other {};

// LogFile is a log on an anonymous file whose lines can be read back without their time stamp.
class LogFile {
 public:
  LogFile() : fd_(::memfd_create("model_registry_log", MFD_CLOEXEC)), log_(fd_.Get()) {}

  logging::StandardLog& Log() { return log_; }

  std::vector<std::string> Lines() const {
    // Seeking to the end gives the size and leaves the position there; pread then reads from
    // offset 0 without moving it, so lines logged later still go after the earlier ones.
    std::string text(static_cast<std::size_t>(::lseek(fd_.Get(), 0, SEEK_END)), '\0');
    if (::pread(fd_.Get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
      ADD_FAILURE() << "cannot read the log back";
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    // "YYYY/MM/DD HH:MM:SS " stands in front of every message.
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(20));
    return lines;
  }

 private:
  // Declared before log_ because the log is built on this descriptor. Members are destroyed in
  // reverse order, so the descriptor also outlives the log.
  base::UniqueFd fd_;
  logging::StandardLog log_;
};

enum class Step { kRegister, kReady, kReadyOther };

std::string StepName(Step step) {
  switch (step) {
    case Step::kRegister:
      return "Register(Entry)";
    case Step::kReady:
      return "Ready(Entry)";
    case Step::kReadyOther:
      return "Ready(Other)";
  }
  // Reached only by a value that is none of the enumerators; the switch has no default, so
  // compilers can warn when a new step lacks a name.
  return "?";
}

constexpr const char* kDown = "Can't connect to server on '127.0.0.1' (111)";
const std::string kFailureLine =
    std::string("orm: table entry not synchronised: ") + kDown + "; trying again before its first use";
const std::string kRecoveryLine = "orm: table entry synchronised";

// Each case runs its steps on a fresh registry and log, with a sync that answers from the case's
// list. Three things are then compared: the result of each step, the number of sync calls and the
// exact log lines.
TEST(ModelRegistry, SynchronisesAtRegistrationAndBeforeUseUntilItSucceeds) {
  struct Case {
    std::string name;
    // Whether the sync succeeds, call by call; calls beyond the list succeed.
    std::vector<bool> syncs;
    std::vector<Step> steps;
    // Whether each step succeeds.
    std::vector<bool> want_ok;
    // Shows when the registry leaves the sync alone: after a success neither Ready nor a second
    // Register may raise this count.
    int want_calls;
    std::vector<std::string> want_log;
  };
  // Traced for the third case: Register makes call 1, fails and logs the failure. Two Ready calls
  // make calls 2 and 3 and fail without logging. The third Ready makes call 4, succeeds and logs
  // the recovery. The last Ready makes no call, so the count stays at 4 with two log lines.
  const std::vector<Case> cases = {
      {"synchronised at registration, never again",
       {true},
       {Step::kRegister, Step::kReady, Step::kReady},
       {true, true, true},
       1,
       {}},
      {"down at registration, back at the first use",
       {false, true},
       {Step::kRegister, Step::kReady, Step::kReady},
       {false, true, true},
       2,
       {kFailureLine, kRecoveryLine}},
      {"still down at the first uses: each tries again, nothing more is logged until it works",
       {false, false, false, true},
       {Step::kRegister, Step::kReady, Step::kReady, Step::kReady, Step::kReady},
       {false, false, false, true, true},
       4,
       {kFailureLine, kRecoveryLine}},
      {"registered twice after a success",
       {true},
       {Step::kRegister, Step::kRegister, Step::kReady},
       {true, true, true},
       1,
       {}},
      {"registered again while waiting: synchronised then, the failure logged once",
       {false, false, true},
       {Step::kRegister, Step::kRegister, Step::kRegister, Step::kReady},
       {false, false, true, true},
       3,
       {kFailureLine, kRecoveryLine}},
      {"a type never registered is not held up by one that waits",
       {false},
       {Step::kRegister, Step::kReadyOther, Step::kReadyOther},
       {false, true, true},
       1,
       {kFailureLine}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogFile log;
    orm::ModelRegistry registry(log.Log());
    int calls = 0;
    const orm::ModelRegistry::Sync sync = [&]() -> base::Result<void> {
      // The size is tested first, so a call beyond the list counts as a success and never reads
      // past its end.
      const bool ok = static_cast<std::size_t>(calls) >= c.syncs.size() ||
                      c.syncs[static_cast<std::size_t>(calls)];
      ++calls;
      if (!ok) return base::Error{kDown, 2003};
      return {};
    };
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      base::Result<void> got;
      switch (c.steps[i]) {
        case Step::kRegister:
          got = registry.Register(typeid(Entry), "entry", sync);
          break;
        case Step::kReady:
          got = registry.Ready(typeid(Entry));
          break;
        case Step::kReadyOther:
          got = registry.Ready(typeid(Other));
          break;
      }
      EXPECT_EQ(got.Ok(), c.want_ok[i])
          << "step " << i << ": " << StepName(c.steps[i]) << " ok = " << got.Ok() << "; want "
          << c.want_ok[i];
      if (!got) {
        // The caller must get the sync's own message, without the prefix and suffix that the log
        // line adds.
        EXPECT_EQ(got.Err().message, kDown) << "step " << i;
      }
    }
    EXPECT_EQ(calls, c.want_calls) << "sync calls = " << calls << "; want " << c.want_calls;
    EXPECT_EQ(log.Lines(), c.want_log);
  }
}

// A refusal outranks whatever follows it: both Ready calls and the later Register return the very
// error passed to Refuse, and the sync stays uncalled even though it would succeed.
TEST(ModelRegistry, RefusedTypeFailsEveryUseAndIsNeverSynchronised) {
  LogFile log;
  orm::ModelRegistry registry(log.Log());
  const base::Error refusal{"orm: model Entry refused: field Name: unknown annotation word \"x\""};
  int calls = 0;
  const orm::ModelRegistry::Sync sync = [&]() -> base::Result<void> {
    ++calls;
    return {};
  };
  EXPECT_EQ(registry.Refuse(typeid(Entry), refusal), refusal);
  for (int i = 0; i < 2; ++i) {
    const base::Result<void> ready = registry.Ready(typeid(Entry));
    ASSERT_FALSE(ready) << "Ready(Entry) " << i << " succeeded after the refusal";
    EXPECT_EQ(ready.Err(), refusal);
  }
  const base::Result<void> registered = registry.Register(typeid(Entry), "entry", sync);
  ASSERT_FALSE(registered) << "Register(Entry) succeeded after the refusal";
  EXPECT_EQ(registered.Err(), refusal);
  EXPECT_EQ(calls, 0) << "a refused type was synchronised";
  EXPECT_TRUE(registry.Ready(typeid(Other))) << "another type is held up by the refused one";
  // Four calls returned the refusal (Refuse, two Ready, Register), yet it is logged once.
  EXPECT_EQ(log.Lines(), std::vector<std::string>{refusal.message});
}

}  // namespace
