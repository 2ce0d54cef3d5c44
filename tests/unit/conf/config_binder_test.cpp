/*
 * Checks how decoded TOML is bound to the fields of a config: which keys name a field, which value
 * types a field takes, and what happens to fields that are not named or when binding fails. The
 * tests go through Bind, which runs the real decoder first, so their inputs are written as file
 * text. The tables hold pointers to members, which lets one loop check a different field in each
 * row. A new config per row keeps one row's values from satisfying the next.
 */
#include "conf/config_binder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "conf/toml_decoder.h"

namespace conf {
namespace {

// Bind decodes text and binds it to target, returning the first failure of either step.
base::Result<void> Bind(std::string_view text, config& target) {
  base::Result<TomlDocument> document = DecodeToml(text);
  // The prefix tells a syntax error in a test's input from a failure of the binder, whose error is
  // returned as it is.
  if (!document) return base::Error{"decode: " + document.Err().message};
  return BindConfig(*document, target);
}

// One row: the text to bind, the field to look at afterwards and its expected value. An empty want
// means the key must not reach the field, which relies on the field being empty in a new config.
struct KeyCase {
  std::string_view input;
  std::string config::*field;
  std::string want;
};

TEST(ConfigBinderTest, KeyMatching) {
  // Matching ignores case but nothing else: "sErVeRpOrT" names the field, while "server_port", a
  // trailing space or one letter more or less does not. A key inside a table does not count
  // either, so the row with "1" at the top and "2" under [t] yields "1". In the rows with two
  // spellings the exact one comes last once and first once, and "2" wins both times, so an exact
  // spelling has no priority over position.
  const std::vector<KeyCase> cases = {
      {"ServerPort = \"8080\"", &config::ServerPort, "8080"},
      {"serverport = \"8080\"", &config::ServerPort, "8080"},
      {"SERVERPORT = \"8080\"", &config::ServerPort, "8080"},
      {"sErVeRpOrT = \"8080\"", &config::ServerPort, "8080"},
      {"\"ServerPort\" = \"8080\"", &config::ServerPort, "8080"},
      {"'serverPORT' = \"8080\"", &config::ServerPort, "8080"},
      {"server_port = \"8080\"", &config::ServerPort, ""},
      {"Server-Port = \"8080\"", &config::ServerPort, ""},
      {"\"ServerPort \" = \"8080\"", &config::ServerPort, ""},
      {"ServerPorts = \"8080\"", &config::ServerPort, ""},
      {"ServerPor = \"8080\"", &config::ServerPort, ""},
      // U+017F LATIN SMALL LETTER LONG S folds to "s", U+212A KELVIN SIGN to "k".
      {"\"\xC5\xBF"
       "erverPort\" = \"8080\"",
       &config::ServerPort, "8080"},
      {"\"Coo\xE2\x84\xAA"
       "ieName\" = \"sid\"",
       &config::CookieName, "sid"},
      // Other non-ASCII letters never equal an ASCII name.
      {"\"\xC3\x89nvMode\" = \"dev\"", &config::EnvMode, ""},
      {"[database]\nDbSource = \"x\"", &config::DbSource, ""},
      {"[[servers]]\nServerPort = \"8080\"", &config::ServerPort, ""},
      {"ServerPort = \"1\"\n[t]\nServerPort = \"2\"", &config::ServerPort, "1"},
      // Of two keys naming one field, the later in the file wins.
      {"serverport = \"1\"\nServerPort = \"2\"", &config::ServerPort, "2"},
      {"ServerPort = \"1\"\nSERVERPORT = \"2\"", &config::ServerPort, "2"},
      // The listening address is kept as written; start-up checks it.
      {"ServerAddress = \"127.0.0.1\"", &config::ServerAddress, "127.0.0.1"},
      {"serveraddress = \"::1\"", &config::ServerAddress, "::1"},
      {"ServerAddress = \"\"", &config::ServerAddress, ""},
      {"ServerPort = \"8080\"", &config::ServerAddress, ""},
  };
  for (const KeyCase& c : cases) {
    config target;
    base::Result<void> bound = Bind(c.input, target);
    // This holds for the rows that match nothing too: an unknown key is ignored and is not an
    // error.
    ASSERT_TRUE(bound) << "Bind(\"" << c.input << "\") failed: " << bound.Err().message;
    EXPECT_EQ(target.*c.field, c.want)
        << "Bind(\"" << c.input << "\") = \"" << target.*c.field << "\"; want \"" << c.want << "\"";
  }
}

// All values differ, so two keys bound to each other's fields would fail the test, which a shared
// value would hide. A new string field needs a line in the input and an entry in the list below.
TEST(ConfigBinderTest, EveryFieldHasItsKey) {
  config target;
  base::Result<void> bound = Bind(
      "EnvMode = \"live\"\n"
      "GoMaxProcs = 8\n"
      "ServerPort = \"8080\"\n"
      "ServerAppTagline = \"tag\"\n"
      "ServerAppName = \"name\"\n"
      "ServerAppVersion = \"1.2\"\n"
      "DbDriver = \"driver\"\n"
      "DbSource = \"source\"\n"
      "DbSourceDevMode = \"devsource\"\n"
      "TemplatePath = \"templates\"\n"
      "DomainName = \"example.org\"\n"
      "UploadDir = \"uploads\"\n"
      "CookieSecret = \"secret\"\n"
      "CookieName = \"cookie\"\n",
      target);
  ASSERT_TRUE(bound) << bound.Err().message;
  const std::vector<std::pair<std::string config::*, std::string>> want = {
      {&config::EnvMode, "live"},           {&config::ServerPort, "8080"},
      {&config::ServerAppTagline, "tag"},   {&config::ServerAppName, "name"},
      {&config::ServerAppVersion, "1.2"},   {&config::DbDriver, "driver"},
      {&config::DbSource, "source"},        {&config::DbSourceDevMode, "devsource"},
      {&config::TemplatePath, "templates"}, {&config::DomainName, "example.org"},
      {&config::UploadDir, "uploads"},      {&config::CookieSecret, "secret"},
      {&config::CookieName, "cookie"},
  };
  for (const auto& [field, value] : want) {
    EXPECT_EQ(target.*field, value)
        << "field bound to \"" << target.*field << "\"; want \"" << value << "\"";
  }
  // Checked apart from the list because it is an integer, and the list's member pointers are for
  // strings.
  EXPECT_EQ(target.GoMaxProcs, 8) << "GoMaxProcs = " << target.GoMaxProcs << "; want 8";
}

struct StringCase {
  std::string_view input;
  std::string want;
};

TEST(ConfigBinderTest, StringsAreStoredAfterEscapeProcessing) {
  const std::vector<StringCase> cases = {
      {"CookieSecret = \"a\\u00e9\\tb\"", "a\xC3\xA9\tb"},
      {"CookieSecret = 'a\\u00e9'", "a\\u00e9"},
      {"CookieSecret = \"\"\"\nline one\nline two\"\"\"", "line one\nline two"},
      {"CookieSecret = '''\n\\raw\\'''", "\\raw\\"},
      {"CookieSecret = \"\"", ""},
  };
  for (const StringCase& c : cases) {
    config target;
    base::Result<void> bound = Bind(c.input, target);
    ASSERT_TRUE(bound) << "Bind(\"" << c.input << "\") failed: " << bound.Err().message;
    EXPECT_EQ(target.CookieSecret, c.want)
        << "Bind(\"" << c.input << "\") = \"" << target.CookieSecret << "\"";
  }
}

TEST(ConfigBinderTest, GoMaxProcsStoredUnchanged) {
  // Zero, negative and huge numbers are stored without clamping, so judging them is left to
  // whoever uses the field. The smallest value has a magnitude one above the largest, so a parser
  // that read its digits as a positive int64_t before applying the sign would overflow.
  const std::vector<std::pair<std::string_view, int64_t>> cases = {
      {"GoMaxProcs = 0", 0},
      {"GoMaxProcs = -1", -1},
      {"GoMaxProcs = 1000", 1000},
      {"gomaxprocs = 3", 3},
      {"GoMaxProcs = 9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"GoMaxProcs = -9223372036854775808", std::numeric_limits<int64_t>::min()},
  };
  for (const auto& [input, want] : cases) {
    config target;
    base::Result<void> bound = Bind(input, target);
    ASSERT_TRUE(bound) << "Bind(\"" << input << "\") failed: " << bound.Err().message;
    EXPECT_EQ(target.GoMaxProcs, want)
        << "Bind(\"" << input << "\") GoMaxProcs = " << target.GoMaxProcs << "; want " << want;
  }
}

// Like KeyCase, but for integer fields, whose member pointers have a different type.
struct LimitCase {
  std::string_view input;
  int64_t config::*field;
  int64_t want;
};

TEST(ConfigBinderTest, LimitsBindIntegersAndKeepTheirDefaults) {
  // The rows with 0 show that zero is a value of its own and not a missing key: "idletimeout = 0"
  // must give 0, not the default of 60. The last rows bind an unrelated key and expect the number
  // a new config starts with, so changing one of those defaults means changing its row here.
  const std::vector<LimitCase> cases = {
      {"ReadTimeout = 5", &config::ReadTimeout, 5},
      {"idletimeout = 0", &config::IdleTimeout, 0},
      {"WriteTimeout = 90", &config::WriteTimeout, 90},
      {"ShutdownTimeout = 1", &config::ShutdownTimeout, 1},
      {"MaxConnections = 100", &config::MaxConnections, 100},
      {"DbMaxOpenConns = 4", &config::DbMaxOpenConns, 4},
      {"DbWaitTimeout = 2", &config::DbWaitTimeout, 2},
      {"DbReadTimeout = 1", &config::DbReadTimeout, 1},
      {"dbwritetimeout = 0", &config::DbWriteTimeout, 0},
      {"DbConnMaxLifetime = 600", &config::DbConnMaxLifetime, 600},
      // A file without the key leaves the default.
      {"ServerPort = \"8080\"", &config::ReadTimeout, 20},
      {"ServerPort = \"8080\"", &config::IdleTimeout, 60},
      {"ServerPort = \"8080\"", &config::DbMaxOpenConns, 32},
      {"ServerPort = \"8080\"", &config::DbReadTimeout, 30},
      {"ServerPort = \"8080\"", &config::DbWriteTimeout, 30},
      {"ServerPort = \"8080\"", &config::DbConnMaxLifetime, 1800},
  };
  for (const LimitCase& c : cases) {
    config target;
    base::Result<void> bound = Bind(c.input, target);
    ASSERT_TRUE(bound) << "Bind(\"" << c.input << "\") failed: " << bound.Err().message;
    EXPECT_EQ(target.*c.field, c.want)
        << "Bind(\"" << c.input << "\") = " << target.*c.field << "; want " << c.want;
  }
  // A quoted duration is a string, and it must be refused rather than read as the number 5.
  config target;
  EXPECT_FALSE(Bind("ReadTimeout = \"5s\"", target)) << "Bind(ReadTimeout = \"5s\") bound";
}

// Here bound tells whether the whole bind succeeds; the stored value is left to the other tests.
struct TypeCase {
  std::string_view input;
  bool bound;
};

TEST(ConfigBinderTest, ValueTypes) {
  // No value is converted to suit its field: 8080 without quotes is refused for a string, and 4.0
  // for an integer although it is whole. "[DbSource.primary]" fails because it makes DbSource
  // itself a table. Keys under [database] are not compared with the fields, so even a wrong type
  // there does no harm.
  const std::vector<TypeCase> cases = {
      {"ServerPort = \"8080\"", true},
      {"ServerPort = 8080", false},
      {"serverport = 8080", false},
      {"ServerPort = 80.5", false},
      {"EnvMode = true", false},
      {"DbSource = 1979-05-27T07:32:00Z", false},
      {"CookieName = [\"a\"]", false},
      {"CookieName = []", false},
      {"GoMaxProcs = 4", true},
      {"GoMaxProcs = \"4\"", false},
      {"GoMaxProcs = 4.0", false},
      {"GoMaxProcs = true", false},
      {"GoMaxProcs = [4]", false},
      {"ServerAddress = 127", false},
      {"ServerAddress = [\"127.0.0.1\", \"::1\"]", false},
      // A table's name is a top-level key like any other.
      {"[ServerPort]", false},
      {"[serverport]\nvalue = \"8080\"", false},
      {"[[CookieName]]", false},
      {"[DbSource.primary]", false},
      {"[GoMaxProcs]", false},
      // Keys that match no field take any value.
      {"Unknown = [1, 2]\nOther = 1979-05-27T07:32:00Z\nserver_port = 80", true},
      {"[database]\nServerPort = 80\nGoMaxProcs = \"x\"", true},
      {"[[servers]]\nCookieName = 1", true},
  };
  for (const TypeCase& c : cases) {
    config target;
    base::Result<void> bound = Bind(c.input, target);
    // Bind also fails when the text does not decode, so a new row that expects false must be valid
    // TOML, or it passes without testing the binder.
    EXPECT_EQ(bound.Ok(), c.bound)
        << "Bind(\"" << c.input << "\") bound = " << bound.Ok() << "; want " << c.bound;
  }
}

TEST(ConfigBinderTest, FailedBindChangesNothing) {
  config target;
  target.EnvMode = "before";
  target.ServerPort = "1234";
  // The wrong type stands last on purpose of the check: a binder that stored values as it went
  // would already have changed EnvMode and CookieName when it met ServerPort = 80. With the bad
  // key first, such a binder could pass.
  base::Result<void> bound = Bind("EnvMode = \"dev\"\nCookieName = \"c\"\nServerPort = 80", target);
  ASSERT_FALSE(bound) << "Bind(ServerPort = 80) succeeded; want a type failure";
  EXPECT_EQ(target.EnvMode, "before") << "EnvMode after failed bind = " << target.EnvMode;
  EXPECT_EQ(target.CookieName, "") << "CookieName after failed bind = " << target.CookieName;
  EXPECT_EQ(target.ServerPort, "1234") << "ServerPort after failed bind = " << target.ServerPort;
}

// The fields are filled before the bind, so this shows that a missing key keeps the value already
// there, and that the binder does not reset the target to its defaults first.
TEST(ConfigBinderTest, MissingKeysLeaveFields) {
  config target;
  target.DbSource = "kept";
  target.GoMaxProcs = 7;
  base::Result<void> bound = Bind("ServerPort = \"8080\"", target);
  ASSERT_TRUE(bound) << bound.Err().message;
  EXPECT_EQ(target.DbSource, "kept") << "DbSource = " << target.DbSource << "; want kept";
  EXPECT_EQ(target.GoMaxProcs, 7) << "GoMaxProcs = " << target.GoMaxProcs << "; want 7";
}

}  // namespace
}  // namespace conf
