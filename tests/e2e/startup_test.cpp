// Start-up of the real executable: configuration refusal, working directory, listening.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "support/http_client.h"
#include "support/server_process.h"

namespace {

using testing_support::RunDir;
using testing_support::ServerConfig;
using testing_support::ServerProcess;

ServerProcess::Options Delivered(bool wait_for_listening) {
  ServerProcess::Options options;
  options.binary = TRELLIS_BINARY;
  options.wait_for_listening = wait_for_listening;
  return options;
}

TEST(Startup, RefusedConfigurationEndsWithStatusTwo) {
  struct {
    const char* name;
    const char* file;  // conf/config.ini; nullptr: none
  } cases[] = {
      {"no configuration file", nullptr},
      {"two-character port", "ServerPort = \"80\"\n"},
      {"port as bare integer", "ServerPort = 8080\n"},
  };
  for (const auto& c : cases) {
    RunDir dir;
    // The null case leaves the run directory without conf/config.ini, so a missing file and an
    // unusable port have to end in the same messages.
    if (c.file) dir.Write("conf/config.ini", c.file);
    ServerProcess process(dir, Delivered(false));
    EXPECT_EQ(process.Wait(), 2) << c.name;
    std::string err = process.Stderr();
    EXPECT_NE(err.find("configurations init called off\n"), std::string::npos) << c.name;
    EXPECT_NE(err.find(" Configuration files are not loaded properly, problem in finding port to "
                       "run application.\n"),
              std::string::npos)
        << c.name << ": " << err;
    // The same text is wanted twice: above after a space, as the tail of a log line, and here
    // directly after a newline, as a panic that starts its own line.
    EXPECT_NE(err.find("\npanic: Configuration files are not loaded properly, problem in "
                       "finding port to run application.\n"),
              std::string::npos)
        << c.name << ": " << err;
    // The call stack follows as failure reports list it, from the refusing call outward.
    EXPECT_NE(err.find("application.\n\n" + std::string(TRELLIS_SOURCE_DIR) +
                       "/src/conf/config_loader.cpp:"),
              std::string::npos)
        << c.name << ": " << err;
    // The tab and the colon pick out a call stack entry for Main, which shows that the stack
    // reaches outward to the entry function and not just the loader.
    EXPECT_NE(err.find("\tMain: "), std::string::npos) << c.name << ": " << err;
    EXPECT_EQ(process.Stdout(), "") << c.name;
  }
}

// The fork is done by hand because the child has to delete its own working directory between fork
// and exec. Exit codes 126 and 127 mark a failed preparation or a failed exec, so neither can pass
// for the expected status 2.
TEST(Startup, RemovedWorkingDirectoryEndsWithStatusTwo) {
  RunDir dir;
  std::string gone = dir.Path() + "/gone";
  dir.Mkdir("gone");
  pid_t pid = ::fork();
  if (pid == 0) {
    // The directory is entered first and removed second, which leaves the process with a working
    // directory that no longer exists. From here on a relative path would not resolve, so the
    // later steps build theirs from dir.Path(). The child leaves through _exit so that it does not
    // run the test program's exit handlers or flush its copied buffers.
    if (::chdir(gone.c_str()) != 0 || ::rmdir(gone.c_str()) != 0) ::_exit(126);
    int err = ::open((dir.Path() + "/stderr.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, 2);
    ::execl(TRELLIS_BINARY, TRELLIS_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::string err = testing_support::ReadFile(dir.Path() + "/stderr.log");
  // rfind with position 0 can match only at the start, so this asks that the panic be the very
  // first output. Together with the next check it shows that the run ended before the
  // configuration was judged.
  EXPECT_EQ(err.rfind("panic: ", 0), 0) << err;
  EXPECT_EQ(err.find("configurations init called off"), std::string::npos) << err;
}

TEST(Startup, ListeningLineAndPortInUse) {
  RunDir first_dir;
  ServerConfig config = ServerConfig::Defaults();
  first_dir.Write("conf/config.ini", config.ToToml());
  std::string port = config.values["ServerPort"];
  ServerProcess::Options options = Delivered(true);
  options.port = std::stoi(port);
  // Waiting for this server to listen makes the order certain: the port is already held when the
  // second server, given the same configuration, tries to take it.
  ServerProcess first(first_dir, options);
  EXPECT_EQ(first.Stdout().rfind("[trellis] listening on :" + port + " (development)\n", 0), 0)
      << first.Stdout();

  RunDir second_dir;
  second_dir.Write("conf/config.ini", config.ToToml());
  ServerProcess second(second_dir, Delivered(false));
  EXPECT_EQ(second.Wait(), 1);
  std::string out = second.Stdout();
  // The listening line is written before the port is actually taken, so even the server that fails
  // prints it, followed by the error. A failure to listen gives status 1, unlike the 2 of a
  // refused configuration.
  EXPECT_EQ(out.rfind("[trellis] listening on :" + port + " (development)\n[trellis] ", 0), 0)
      << out;
  EXPECT_NE(out.find("already in use"), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
}

// The rows fix the precedence: "live" in the configuration gives production even against "staging"
// in the environment. Otherwise a non-empty variable decides, and with none the mode is
// development. The match is case-sensitive, so "LIVE" with "staging" gives staging.
TEST(Startup, ModeFromEnvironmentAndConfiguration) {
  struct {
    const char* env_mode;  // nullptr: unset
    const char* env_variable;
    const char* want;
  } cases[] = {
      {"dev", nullptr, "development"},   {"dev", "production", "production"},
      {"live", "staging", "production"}, {"dev", "", "development"},
      {"LIVE", "staging", "staging"},    {"live", nullptr, "production"},
  };
  for (const auto& c : cases) {
    RunDir dir;
    ServerConfig config = ServerConfig::Defaults();
    config.values["EnvMode"] = c.env_mode;
    dir.Write("conf/config.ini", config.ToToml());
    ServerProcess::Options options = Delivered(true);
    // A null row adds no variable, while the "" row sets an empty one; both must leave the
    // decision to the configuration.
    if (c.env_variable) options.environment["TRELLIS_MODE"] = c.env_variable;
    ServerProcess process(dir, options);
    EXPECT_NE(process.Stdout().find(std::string("(") + c.want + ")\n"), std::string::npos)
        << c.env_mode << "/" << (c.env_variable ? c.env_variable : "unset") << ": "
        << process.Stdout();
  }
}

// These ports get past the configuration check that refuses the two-character "80" with status 2,
// and fail only when listening is tried. 65536 is one above the highest TCP port, and the
// twenty-digit value does not fit in 64 bits, so it must be reported as invalid and not wrap
// around to a usable port.
TEST(Startup, PortThatCannotBeListenedOnEndsWithStatusOne) {
  struct {
    const char* port;
    const char* want;  // in the error line
  } cases[] = {
      {"no-such-service", "lookup no-such-service: "},
      {"99999", ": invalid port 99999"},
      {"65536", ": invalid port 65536"},
      {"000", ": invalid port 000"},
      {"99999999999999999999", ": invalid port 99999999999999999999"},
  };
  for (const auto& c : cases) {
    RunDir dir;
    ServerConfig config = ServerConfig::Defaults();
    config.values["ServerPort"] = c.port;
    dir.Write("conf/config.ini", config.ToToml());
    ServerProcess process(dir, Delivered(false));
    EXPECT_EQ(process.Wait(), 1) << c.port;
    std::string out = process.Stdout();
    // The port is expected exactly as configured, so "000" must not be shortened to "0" in either
    // line.
    std::string listening = std::string("[trellis] listening on :") + c.port + " (development)\n";
    EXPECT_EQ(out.rfind(listening + "[trellis] listen tcp :" + c.port + ": ", 0), 0)
        << c.port << ": " << out;
    EXPECT_NE(out.find(c.want), std::string::npos) << c.port << ": " << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << c.port << ": " << out;
  }
}

// Each pattern is a malformed regular expression: an unclosed group, a range that runs backwards,
// a stray closing parenthesis, and a repeat whose minimum 2 exceeds its maximum 1.
TEST(Startup, SiteThatCannotBeAssembledPanics) {
  struct {
    const char* pattern;
    const char* want;  // in the panic line
  } cases[] = {
      {"/(", "route pattern /(: "},
      {"/[z-a]", "route pattern /[z-a]: "},
      {"/x)", "route pattern /x): "},
      {"/a{2,1}", "route pattern /a{2,1}: "},
  };
  for (const auto& c : cases) {
    RunDir dir;
    dir.Write("conf/config.ini", ServerConfig::Defaults().ToToml());
    ServerProcess::Options options;
    // This runs the test server, which is handed the pattern through the environment, so one
    // binary covers all the rows.
    options.binary = TRELLIS_TEST_SERVER;
    options.wait_for_listening = false;
    options.environment["TRELLIS_TEST_ROUTE_PATTERN"] = c.pattern;
    ServerProcess process(dir, options);
    EXPECT_EQ(process.Wait(), 2) << c.pattern << ": " << process.Stderr();
    std::string err = process.Stderr();
    EXPECT_NE(err.find(std::string("\npanic: ") + c.want), std::string::npos)
        << c.pattern << ": " << err;
    EXPECT_EQ(process.Stdout().find("listening on"), std::string::npos) << c.pattern;
  }
}

// A candidate that is no regular file is named and passed over, never read: a FIFO nobody
// writes to would otherwise hold start-up for good.
TEST(Startup, CandidateThatIsNoRegularFileIsRefused) {
  struct {
    const char* name;
    // The return type has to be void because ASSERT_EQ leaves its function with a bare return. A
    // failed assertion there ends the lambda, not the test, which goes on with the failure
    // recorded.
    std::function<void(const std::string& path)> make;  // makes dev.ini
    const char* want_reason;
  } cases[] = {
      {"FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
       "not a regular file (a FIFO)"},
      {"directory", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0); },
       "not a regular file (a directory)"},
      {"link to a character device",
       [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
       "not a regular file (a character device)"},
  };
  for (const auto& c : cases) {
    RunDir dir;
    ServerConfig config = ServerConfig::Defaults();
    dir.Write("conf/config.ini", config.ToToml());
    // The candidate sits beside the conf directory, whose config.ini stays valid, so start-up has
    // something to fall back on. The symbolic link is judged by its target, hence the character
    // device in its reason.
    c.make(dir.Path() + "/dev.ini");
    ServerProcess::Options options = Delivered(true);
    options.port = std::stoi(config.values["ServerPort"]);
    ServerProcess process(dir, options);
    std::string err = process.Stderr();
    EXPECT_NE(
        err.find(" Refused configuration " + dir.Path() + "/dev.ini: " + c.want_reason + "\n"),
        std::string::npos)
        << c.name << ": " << err;
    EXPECT_NE(err.find(" Loaded configuration " + dir.Path() + "/conf/config.ini\n"),
              std::string::npos)
        << c.name << ": " << err;
    // An answered request shows that the refusal did not stop start-up from completing.
    EXPECT_EQ(testing_support::Get(options.port, "/test").status, 200) << c.name;
  }
}

// The delivered server starts without its database, but says that test_table was not
// synchronised, and why.
TEST(Startup, UnsynchronisedTableIsReported) {
  RunDir dir;
  ServerConfig config = ServerConfig::Defaults();  // its data source refuses connections
  dir.Write("conf/config.ini", config.ToToml());
  ServerProcess::Options options = Delivered(true);
  options.port = std::stoi(config.values["ServerPort"]);
  ServerProcess process(dir, options);
  std::string err = process.Stderr();
  std::size_t line = err.find(" table test_table not synchronised: ");
  ASSERT_NE(line, std::string::npos) << err;
  // The text is cut from the match up to the end of its line, so the address and the closing words
  // must stand in this one report and cannot be found elsewhere in the log.
  std::string text = err.substr(line, err.find('\n', line) - line);
  EXPECT_NE(text.find("127.0.0.1"), std::string::npos) << "the error names no address: " << text;
  EXPECT_TRUE(text.ends_with("; starting without it")) << text;
  // Searching again from one character past the first match finds a second report if there is one.
  EXPECT_EQ(err.find(" table test_table not synchronised: ", line + 1), std::string::npos)
      << "more than one line: " << err;
  EXPECT_EQ(testing_support::Get(options.port, "/test").status, 200);
}

TEST(Startup, NegativeLimitPanics) {
  // Each key gets a run of its own with the other limits at their defaults, so the panic has to
  // name that key: ReadTimeout must give "panic: ReadTimeout = -1: ".
  for (const char* key :
       {"ReadTimeout", "IdleTimeout", "WriteTimeout", "ShutdownTimeout", "MaxConnections"}) {
    RunDir dir;
    ServerConfig config = ServerConfig::Defaults();
    config.integers[key] = -1;
    dir.Write("conf/config.ini", config.ToToml());
    ServerProcess process(dir, Delivered(false));
    EXPECT_EQ(process.Wait(), 2) << key;
    std::string err = process.Stderr();
    EXPECT_NE(err.find(std::string("\npanic: ") + key + " = -1: "), std::string::npos)
        << key << ": " << err;
    // Empty output means the limit was refused before the listening line was printed.
    EXPECT_EQ(process.Stdout(), "") << key;
  }
}

}  // namespace
