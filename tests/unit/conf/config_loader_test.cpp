/*
 * Runs the configuration loader against small directories of files and checks both the settings it
 * fills in and the exact lines it logs. A typical test writes files into a run directory, points
 * the loader at a log that ends in a pipe, loads into a fresh target, then compares the outcome,
 * the fields and the log with what is wanted. The table tests cover which candidate file wins,
 * which ports are accepted, how development mode picks the data source, and how environment
 * variables override the file. The last test differs: it goes through the process's working
 * directory and the shared Setting object, so it has to put the directory back.
 */
#include "conf/config_loader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "log/standard_log.h"
#include "support/run_dir.h"
#include "unit/conf/fixed_environment.h"

namespace conf {
namespace {

using testing_support::RunDir;

// The length of the standard log's "YYYY/MM/DD HH:MM:SS " prefix.
constexpr std::size_t kPrefixLength = 20;

// CapturedLog is a standard log writing into a pipe; Messages reads back what was written.
class CapturedLog {
 public:
  // O_NONBLOCK is what lets Messages stop: the write end stays open in this same object, so a
  // blocking read on a drained pipe would wait forever instead of reporting the end.
  CapturedLog() {
    if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    log_ = std::make_unique<logging::StandardLog>(fds_[1]);
  }
  ~CapturedLog() {
    // The log holds the pipe's write descriptor, so it goes first. Left to the member's own
    // destruction, it would outlive the descriptor, because members are destroyed after this body
    // has run.
    log_.reset();
    ::close(fds_[0]);
    ::close(fds_[1]);
  }

  logging::LogWriter& Log() { return *log_; }

  // Messages returns the lines written so far, without their date and time prefix.
  std::vector<std::string> Messages() {
    // Reading takes the bytes out of the pipe, so a second call returns just the lines written
    // since the first. Callers that need the lines twice keep the result.
    std::string text;
    char buffer[4096];
    ssize_t n;
    // An empty pipe makes read return -1 with EAGAIN, which ends the loop. It may take several
    // rounds when the log holds more than one buffer.
    while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0)
      text.append(buffer, static_cast<std::size_t>(n));
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Cuts at each line feed, and text after the last one is dropped. "a\nb\nc" would give two
    // lines, "a" and "b", before the prefix is considered.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string line = text.substr(start, end - start);
      // The length check keeps substr from throwing std::out_of_range on a line shorter than the
      // prefix; such a line is returned whole and shows up in the comparison. A line of exactly 20
      // characters becomes an empty message.
      lines.push_back(line.size() >= kPrefixLength ? line.substr(kPrefixLength) : line);
    }
    return lines;
  }

 private:
  int fds_[2] = {-1, -1};
  std::unique_ptr<logging::StandardLog> log_;
};

// Used for failure messages: each line starts on a row of its own, indented by two spaces, and an
// empty list gives an empty string.
std::string Join(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) joined += "\n  " + line;
  return joined;
}

// The two ports differ so that the loaded port alone tells which of the two files was read.
constexpr std::string_view kDevPort = "ServerPort = \"1111\"\n";
constexpr std::string_view kConfigPort = "ServerPort = \"2222\"\n";

// One row of the candidate table. Members with defaults stand last, so rows without refusals or
// FIFOs can leave them out.
struct CandidateCase {
  std::string_view name;
  // Each pair is a path relative to the run directory and the file's content.
  std::vector<std::pair<std::string_view, std::string_view>> files;
  std::vector<std::string_view> directories;
  // The suffix of the candidate that loads; empty when none does.
  std::string_view want_loaded;
  // Also decides whether the outcome should be accepted: an empty port here means that the port
  // refusal is expected, as the last log line.
  std::string_view want_port;
  // The "Refused configuration" lines, each as the candidate's suffix and what follows its path.
  std::vector<std::pair<std::string_view, std::string_view>> want_refused = {};
  std::vector<std::string_view> fifos = {};
};

// Taken together, the rows fix the order dev.ini, config.ini, conf/dev.ini, conf/config.ini. The
// first candidate that parses wins, even when it is empty; one that does not parse, or is not a
// regular file, is logged as refused and the next is tried.
TEST(ConfigLoaderTest, CandidateOrder) {
  const std::vector<CandidateCase> cases = {
      {"only conf/config.ini", {{"conf/config.ini", kConfigPort}}, {}, "/conf/config.ini", "2222"},
      {"dev.ini before conf/config.ini",
       {{"dev.ini", kDevPort}, {"conf/config.ini", kConfigPort}},
       {},
       "/dev.ini",
       "1111"},
      {"config.ini before conf/dev.ini",
       {{"config.ini", kConfigPort}, {"conf/dev.ini", kDevPort}},
       {},
       "/config.ini",
       "2222"},
      {"conf/dev.ini before conf/config.ini",
       {{"conf/dev.ini", kDevPort}, {"conf/config.ini", kConfigPort}},
       {},
       "/conf/dev.ini",
       "1111"},
      {"empty dev.ini wins",
       {{"dev.ini", ""}, {"conf/config.ini", kConfigPort}},
       {},
       "/dev.ini",
       ""},
      {"dev.ini of comments wins",
       {{"dev.ini", "# nothing here\n\n"}, {"conf/config.ini", kConfigPort}},
       {},
       "/dev.ini",
       ""},
      {"dev.ini with a syntax error is skipped",
       {{"dev.ini", "ServerPort = \"1111\"\n[broken\n"}, {"config.ini", kConfigPort}},
       {},
       "/config.ini",
       "2222",
       {{"/dev.ini", ": line 2: expected \"]\" after the table name"}}},
      {"dev.ini with a bare integer port is skipped",
       {{"dev.ini", "ServerPort = 1111\n"}, {"conf/config.ini", kConfigPort}},
       {},
       "/conf/config.ini",
       "2222",
       {{"/dev.ini", ": line 1: key ServerPort must be a string"}}},
      {"a refusal names the key as written and never the values",
       {{"dev.ini", "CookieSecret = \"hunter2\"\n\ngomaxprocs = \"4\"\n"},
        {"conf/config.ini", kConfigPort}},
       {},
       "/conf/config.ini",
       "2222",
       {{"/dev.ini", ": line 3: key gomaxprocs (GoMaxProcs) must be an integer"}}},
      {"a directory named dev.ini is skipped",
       {{"conf/config.ini", kConfigPort}},
       {"dev.ini"},
       "/conf/config.ini",
       "2222",
       {{"/dev.ini", ": not a regular file (a directory)"}}},
      {"a FIFO named dev.ini is refused without a read",
       {{"conf/config.ini", kConfigPort}},
       {},
       "/conf/config.ini",
       "2222",
       {{"/dev.ini", ": not a regular file (a FIFO)"}},
       {"dev.ini"}},
      {"no candidate", {}, {}, "", ""},
      {"no valid candidate",
       {{"dev.ini", "a = +1"}, {"conf/config.ini", "[]"}},
       {},
       "",
       "",
       {{"/dev.ini", ": line 1: expected a value"},
        {"/conf/config.ini", ": line 1: empty table name"}}},
  };
  for (const CandidateCase& c : cases) {
    // A new directory for each row keeps one row's files from being candidates in the next.
    RunDir dir;
    for (const auto& [path, content] : c.files) dir.Write(path, content);
    for (std::string_view path : c.directories) dir.Mkdir(path);
    for (std::string_view path : c.fifos) {
      // Nothing ever writes to this FIFO, so a loader that opened it with a plain blocking read
      // would hang the test rather than fail it. ASSERT leaves the whole test, so the rows after a
      // failed mkfifo do not run.
      ASSERT_EQ(::mkfifo((dir.Path() + "/" + std::string(path)).c_str(), 0644), 0) << c.name;
    }
    CapturedLog captured;
    config target;
    LoadOutcome outcome = LoadConfigurationFrom(dir.Path(), target, captured.Log());

    // The wanted log is built in the order the loader must write it: the opening line, refusals in
    // candidate order, the loaded file, then the port refusal. Whole lists are compared, so an
    // extra, missing or reordered line fails.
    std::vector<std::string> want_log = {"configurations init called off"};
    for (const auto& [suffix, reason] : c.want_refused) {
      want_log.push_back("Refused configuration " + dir.Path() + std::string(suffix) +
                         std::string(reason));
    }
    if (c.want_loaded.empty()) {
      // The dereference is reached just when the expectation fails, and then the optional does
      // hold a path.
      EXPECT_FALSE(outcome.loaded) << c.name << ": loaded " << *outcome.loaded << "; want none";
    } else {
      const std::string want_path = dir.Path() + std::string(c.want_loaded);
      // The text "none" stands in for a missing path, so a failure prints readably; it cannot
      // equal the wanted path, which contains a slash.
      EXPECT_EQ(outcome.loaded.value_or("none"), want_path) << c.name;
      want_log.push_back("Loaded configuration " + want_path);
    }
    EXPECT_EQ(target.ServerPort, c.want_port) << c.name << ": ServerPort = " << target.ServerPort;
    // Loaded and accepted are separate answers. An empty dev.ini is loaded and stops the search,
    // yet it leaves the port empty, so the outcome is still not accepted.
    const bool want_accepted = !c.want_port.empty();
    EXPECT_EQ(outcome.Accepted(), want_accepted) << c.name << ": refusal " << outcome.refusal;
    if (!want_accepted) want_log.emplace_back(kPortRefusal);
    std::vector<std::string> got_log = captured.Messages();
    EXPECT_EQ(got_log, want_log) << c.name << ": log =" << Join(got_log) << "\nwant"
                                 << Join(want_log);
  }
}

// The loader joins the directory and the candidate with a slash and does not tidy the result. A
// directory given as "/run/" yields "/run//conf/config.ini", and that text is what the outcome
// reports.
TEST(ConfigLoaderTest, DirectoryTextIsUsedUnchanged) {
  RunDir dir;
  dir.Write("conf/config.ini", kConfigPort);
  CapturedLog captured;
  config target;
  const std::string directory = dir.Path() + "/";
  LoadOutcome outcome = LoadConfigurationFrom(directory, target, captured.Log());
  const std::string want = dir.Path() + "//conf/config.ini";
  EXPECT_EQ(outcome.loaded.value_or("none"), want) << "loaded from \"" << directory << "\"";
}

// The bad key comes last on purpose for this check: EnvMode and CookieName are well formed and
// precede a GoMaxProcs of the wrong type. A loader that wrote straight into the target while
// parsing would leave both behind after moving on to conf/config.ini.
TEST(ConfigLoaderTest, FailedCandidateLeavesNothingBehind) {
  RunDir dir;
  dir.Write("dev.ini", "EnvMode = \"live\"\nCookieName = \"from-dev\"\nGoMaxProcs = \"4\"\n");
  dir.Write("conf/config.ini", kConfigPort);
  CapturedLog captured;
  config target;
  LoadConfigurationFrom(dir.Path(), target, captured.Log());
  EXPECT_EQ(target.EnvMode, "") << "EnvMode from the refused dev.ini = " << target.EnvMode;
  EXPECT_EQ(target.CookieName, "") << "CookieName from the refused dev.ini = " << target.CookieName;
  EXPECT_EQ(target.ServerPort, "2222") << "ServerPort = " << target.ServerPort;
}

struct PortCase {
  std::string_view port;
  bool accepted;
};

// The check goes by length, not by number: "80" is refused with two characters, while "443" and
// even "abc" pass with three.
TEST(ConfigLoaderTest, PortCheck) {
  const std::vector<PortCase> cases = {
      {"", false}, {"8", false}, {"80", false}, {"443", true}, {"abc", true}, {"8080", true},
  };
  for (const PortCase& c : cases) {
    RunDir dir;
    dir.Write("dev.ini", "ServerPort = \"" + std::string(c.port) + "\"\n");
    CapturedLog captured;
    config target;
    LoadOutcome outcome = LoadConfigurationFrom(dir.Path(), target, captured.Log());
    EXPECT_EQ(outcome.Accepted(), c.accepted)
        << "port \"" << c.port << "\" accepted = " << outcome.Accepted();
    const std::vector<std::string> log = captured.Messages();
    // The emptiness test guards back(), which is undefined on an empty vector. The refusal must be
    // the last line, not merely present.
    const bool refusal_logged = !log.empty() && log.back() == kPortRefusal;
    EXPECT_EQ(refusal_logged, !c.accepted) << "port \"" << c.port << "\" log =" << Join(log);
  }
}

struct DataSourceCase {
  std::string_view file;
  std::string_view want;
};

// Just the exact text "dev" switches the data source to DbSourceDevMode. Another letter case or a
// trailing space leaves DbSource as the file gave it, and so does a missing EnvMode.
TEST(ConfigLoaderTest, DevelopmentDataSource) {
  constexpr std::string_view kSources =
      "ServerPort = \"8080\"\nDbSource = \"main\"\nDbSourceDevMode = \"dev-source\"\n";
  const std::vector<DataSourceCase> cases = {
      {"EnvMode = \"dev\"", "dev-source"}, {"EnvMode = \"Dev\"", "main"},
      {"EnvMode = \"DEV\"", "main"},       {"EnvMode = \"dev \"", "main"},
      {"EnvMode = \"live\"", "main"},      {"", "main"},
  };
  for (const DataSourceCase& c : cases) {
    RunDir dir;
    // The empty row turns into a leading blank line, which gives a file without any EnvMode.
    dir.Write("dev.ini", std::string(c.file) + "\n" + std::string(kSources));
    CapturedLog captured;
    config target;
    LoadConfigurationFrom(dir.Path(), target, captured.Log());
    EXPECT_EQ(target.DbSource, c.want)
        << "with " << c.file << ": DbSource = " << target.DbSource << "; want " << c.want;
  }
}

// There is no fallback: in development mode a missing DbSourceDevMode replaces "main" with an
// empty source, so the main source is not used by accident.
TEST(ConfigLoaderTest, DevelopmentWithoutDevSourceEmptiesDataSource) {
  RunDir dir;
  dir.Write("dev.ini", "EnvMode = \"dev\"\nServerPort = \"8080\"\nDbSource = \"main\"\n");
  CapturedLog captured;
  config target;
  LoadConfigurationFrom(dir.Path(), target, captured.Log());
  EXPECT_EQ(target.DbSource, "") << "DbSource = " << target.DbSource << "; want empty";
}

// The rows fix the sequence file, then environment, then the development switch. With
// TRELLIS_ENVMODE set to "dev" and TRELLIS_DBSOURCE to "env-source", DbSource first becomes
// "env-source" and ends as the file's "dev-source", which the log points out.
TEST(ConfigLoaderTest, EnvironmentWinsOverFile) {
  constexpr std::string_view kFile =
      "ServerPort = \"8080\"\nCookieSecret = \"from-file\"\nDbSource = \"main\"\n"
      "DbSourceDevMode = \"dev-source\"\n";
  struct {
    std::string_view name;
    std::string_view file;  // dev.ini; empty: no file
    // The map sorts by name, so COOKIESECRET precedes ENVMODE here, while the wanted log names
    // ENVMODE first. The logged order therefore cannot come from the map.
    std::map<std::string, std::string> environment;
    std::string_view want_port;
    // In the bad integer row this stays "from-file" although the environment holds a valid secret:
    // one malformed variable keeps the others from being applied too.
    std::string_view want_secret;
    std::string_view want_source;
    std::vector<std::string> want_log_tail;  // the lines after the candidates' lines
    // Empty when the configuration is accepted. For a bad variable it is the bare reason, whereas
    // the log line carries "Refused environment: " in front of it.
    std::string_view want_refusal;
  } cases[] = {
      {"no variable", kFile, {}, "8080", "from-file", "main", {}, ""},
      {"variables of other programs",
       kFile,
       {{"TRELLIS", "x"}, {"SERVERPORT", "1"}},
       "8080",
       "from-file",
       "main",
       {},
       ""},
      {"the secret",
       kFile,
       {{"TRELLIS_COOKIESECRET", "from-env"}},
       "8080",
       "from-env",
       "main",
       {"Configuration from the environment: TRELLIS_COOKIESECRET"},
       ""},
      {"an empty variable empties its field",
       kFile,
       {{"TRELLIS_COOKIESECRET", ""}},
       "8080",
       "",
       "main",
       {"Configuration from the environment: TRELLIS_COOKIESECRET"},
       ""},
      {"the port without any file",
       "",
       {{"TRELLIS_SERVERPORT", "9090"}},
       "9090",
       "",
       "",
       {"Configuration from the environment: TRELLIS_SERVERPORT"},
       ""},
      {"a short port is refused as from the file",
       kFile,
       {{"TRELLIS_SERVERPORT", "80"}},
       "80",
       "from-file",
       "main",
       {"Configuration from the environment: TRELLIS_SERVERPORT", std::string(kPortRefusal)},
       kPortRefusal},
      {"the mode turns on the development source",
       kFile,
       {{"TRELLIS_ENVMODE", "dev"}},
       "8080",
       "from-file",
       "dev-source",
       {"Configuration from the environment: TRELLIS_ENVMODE"},
       ""},
      {"the environment's source gives way to the development source, with a word",
       kFile,
       {{"TRELLIS_ENVMODE", "dev"}, {"TRELLIS_DBSOURCE", "env-source"}},
       "8080",
       "from-file",
       "dev-source",
       {"Configuration from the environment: TRELLIS_ENVMODE, TRELLIS_DBSOURCE",
        "TRELLIS_DBSOURCE is not used: EnvMode is \"dev\", so DbSourceDevMode is the data "
        "source; set TRELLIS_DBSOURCEDEVMODE to choose it"},
       ""},
      {"the development source from the environment",
       kFile,
       {{"TRELLIS_ENVMODE", "dev"}, {"TRELLIS_DBSOURCEDEVMODE", "env-dev"}},
       "8080",
       "from-file",
       "env-dev",
       {"Configuration from the environment: TRELLIS_ENVMODE, TRELLIS_DBSOURCEDEVMODE"},
       ""},
      {"the environment's source outside development",
       kFile,
       {{"TRELLIS_DBSOURCE", "env-source"}},
       "8080",
       "from-file",
       "env-source",
       {"Configuration from the environment: TRELLIS_DBSOURCE"},
       ""},
      {"names in field order",
       kFile,
       {{"TRELLIS_COOKIESECRET", "s"}, {"TRELLIS_GOMAXPROCS", "2"}, {"TRELLIS_ENVMODE", "live"}},
       "8080",
       "s",
       "main",
       {"Configuration from the environment: TRELLIS_ENVMODE, TRELLIS_GOMAXPROCS, "
        "TRELLIS_COOKIESECRET"},
       ""},
      {"a bad integer refuses, naming the variable only",
       kFile,
       {{"TRELLIS_GOMAXPROCS", "four"}, {"TRELLIS_COOKIESECRET", "hunter2"}},
       "8080",
       "from-file",
       "main",
       {"Refused environment: environment variable TRELLIS_GOMAXPROCS (GoMaxProcs) must be a "
        "decimal integer"},
       "environment variable TRELLIS_GOMAXPROCS (GoMaxProcs) must be a decimal integer"},
  };
  for (const auto& c : cases) {
    RunDir dir;
    // Without dev.ini there is no candidate at all, so settings can come from the environment
    // alone and no "Loaded configuration" line is wanted below.
    if (!c.file.empty()) dir.Write("dev.ini", c.file);
    CapturedLog captured;
    config target;
    LoadOutcome outcome =
        LoadConfigurationFrom(dir.Path(), target, captured.Log(), FixedEnvironment(c.environment));
    EXPECT_EQ(target.ServerPort, c.want_port) << c.name << ": ServerPort";
    EXPECT_EQ(target.CookieSecret, c.want_secret) << c.name << ": CookieSecret";
    EXPECT_EQ(target.DbSource, c.want_source) << c.name << ": DbSource";
    EXPECT_EQ(outcome.refusal, c.want_refusal) << c.name << ": refusal";
    std::vector<std::string> got_log = captured.Messages();
    std::vector<std::string> want_log = {"configurations init called off"};
    if (!c.file.empty()) want_log.push_back("Loaded configuration " + dir.Path() + "/dev.ini");
    want_log.insert(want_log.end(), c.want_log_tail.begin(), c.want_log_tail.end());
    EXPECT_EQ(got_log, want_log) << c.name << ": log =" << Join(got_log) << "\nwant"
                                 << Join(want_log);
  }
}

// Covers the entry point that takes no arguments and fills the shared Setting. The values written
// here stay in Setting after the test ends.
TEST(ConfigLoaderTest, LoadConfigurationFillsSettingFromWorkingDirectory) {
  RunDir dir;
  dir.Write("conf/config.ini",
            "ServerPort = \"8080\"\nEnvMode = \"dev\"\nDbSourceDevMode = \"d\"\n");
  // The working directory belongs to the whole process, so it is saved here and restored before
  // the checks; later tests then start from the directory they expect.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  LoadConfiguration();
  std::filesystem::current_path(previous);
  EXPECT_EQ(Setting.ServerPort, "8080") << "Setting.ServerPort = " << Setting.ServerPort;
  // The file sets no DbSource, so "d" can come just from the development switch, which shows that
  // this entry point applies it as well.
  EXPECT_EQ(Setting.DbSource, "d") << "Setting.DbSource = " << Setting.DbSource;
}

}  // namespace
}  // namespace conf
