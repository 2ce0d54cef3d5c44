/*
 * Checks how environment variables override fields of a config: the variable name made from a key,
 * the reading of integers and strings, and what a failure leaves behind. The cases hand
 * ApplyEnvOverrides a FixedEnvironment built from a map and a config, mostly with known starting
 * values. Success returns the names that were applied; failure carries a message that names the
 * variable but not its value, and the config stays as it was.
 */
#include "conf/env_overrides.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>

#include "conf/config_fields.h"
#include "unit/conf/fixed_environment.h"

namespace conf {
namespace {

TEST(EnvVariableName, UpperCasesTheKey) {
  // The key becomes one upper-case word behind the prefix; no underscore marks the inner capitals,
  // as DbSourceDevMode shows.
  struct {
    const char* key;
    const char* want;
  } cases[] = {
      {"CookieSecret", "TRELLIS_COOKIESECRET"},
      {"ServerPort", "TRELLIS_SERVERPORT"},
      {"DbSourceDevMode", "TRELLIS_DBSOURCEDEVMODE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EnvVariableName(c.key), c.want) << "EnvVariableName(" << c.key << ")";
  }
}

TEST(ApplyEnvOverrides, Integers) {
  struct {
    const char* value;
    bool want_ok;
    // Not looked at when want_ok is false.
    int64_t want;
  } cases[] = {
      {"4", true, 4},
      {"0", true, 0},
      {"-1", true, -1},
      {"007", true, 7},
      {"9223372036854775807", true, std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", true, std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", false, 0},
      {"", false, 0},
      {"+4", false, 0},
      {" 4", false, 0},
      {"4 ", false, 0},
      {"4\n", false, 0},
      {"0x10", false, 0},
      {"4.0", false, 0},
      {"four", false, 0},
      {"-", false, 0},
  };
  for (const auto& c : cases) {
    config target;
    // No row wants 99, so a value that was not written and a failure that wrote one are both
    // noticed.
    target.GoMaxProcs = 99;
    auto got = ApplyEnvOverrides(FixedEnvironment({{"TRELLIS_GOMAXPROCS", c.value}}), target);
    ASSERT_EQ(got.Ok(), c.want_ok) << "TRELLIS_GOMAXPROCS=\"" << c.value << "\": ok";
    if (c.want_ok) {
      EXPECT_EQ(target.GoMaxProcs, c.want) << "TRELLIS_GOMAXPROCS=\"" << c.value << "\"";
    } else {
      // Empty, malformed and overflowing values share this message; 9223372036854775808, one past
      // the maximum, is refused and not clamped.
      EXPECT_EQ(got.Err().message,
                "environment variable TRELLIS_GOMAXPROCS (GoMaxProcs) must be a decimal integer")
          << "TRELLIS_GOMAXPROCS=\"" << c.value << "\"";
      EXPECT_EQ(target.GoMaxProcs, 99) << "TRELLIS_GOMAXPROCS=\"" << c.value << "\" changed it";
    }
  }
}

TEST(ApplyEnvOverrides, StringsKeepTheirBytes) {
  struct {
    const char* name;
    std::string value;
  } cases[] = {
      {"empty", ""},
      {"quotes and a line break", "a\"b'c\\n\nd = \"e\""},
      {"UTF-8", "s\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"invalid UTF-8", "\xFF\xFE\xC3"},
      {"TOML syntax", "[table]\nkey = 1"},
      {"128 KiB", std::string(128 * 1024, 'x')},
  };
  for (const auto& c : cases) {
    config target;
    // A starting value lets the empty row prove that a variable set to nothing still overwrites
    // the field.
    target.CookieSecret = "from-file";
    auto got = ApplyEnvOverrides(FixedEnvironment({{"TRELLIS_COOKIESECRET", c.value}}), target);
    ASSERT_TRUE(got.Ok()) << c.name << ": " << got.Err().message;
    // The bytes arrive unchanged: no escape processing, no TOML parsing, no UTF-8 check and no cut
    // at 128 KiB.
    EXPECT_EQ(target.CookieSecret, c.value) << c.name;
    EXPECT_EQ(*got, std::vector<std::string>{"TRELLIS_COOKIESECRET"}) << c.name;
  }
}

TEST(ApplyEnvOverrides, OnlyTheExactNames) {
  config target;
  target.CookieName = "file";
  // Variable names match by exact case, unlike keys in the file, and a near miss is ignored
  // without an error.
  auto got = ApplyEnvOverrides(FixedEnvironment({{"TRELLIS_cookiename", "lower"},
                                                 {"TRELLIS_COOKIE_NAME", "underscore"},
                                                 {"trellis_COOKIENAME", "prefix"},
                                                 {"COOKIENAME", "bare"},
                                                 {"TRELLIS_COOKIENAMEX", "longer"}}),
                               target);
  ASSERT_TRUE(got.Ok()) << got.Err().message;
  EXPECT_TRUE(got->empty()) << "applied " << got->size() << " variables; want none";
  EXPECT_EQ(target.CookieName, "file");
}

TEST(ApplyEnvOverrides, FailureChangesNothing) {
  config target;
  target.CookieSecret = "from-file";
  target.ReadTimeout = 20;
  // Only the third variable is bad, yet the two good ones must not be stored either.
  auto got = ApplyEnvOverrides(FixedEnvironment({{"TRELLIS_COOKIESECRET", "hunter2"},
                                                 {"TRELLIS_READTIMEOUT", "0"},
                                                 {"TRELLIS_DBWAITTIMEOUT", "10s"}}),
                               target);
  ASSERT_FALSE(got.Ok());
  // The loader writes this message to the log, so neither the secret nor the faulty value may
  // appear in it.
  EXPECT_EQ(got.Err().message.find("hunter2"), std::string::npos) << got.Err().message;
  EXPECT_EQ(got.Err().message.find("10s"), std::string::npos) << got.Err().message;
  EXPECT_EQ(target.CookieSecret, "from-file");
  EXPECT_EQ(target.ReadTimeout, 20);
}

TEST(ApplyEnvOverrides, EveryKeyHasItsVariable) {
  std::map<std::string, std::string> variables;
  // "7" is valid both as a string and as an integer, so one value suits every field. Taking the
  // names from ConfigFields brings a new field into the test by itself.
  for (const ConfigField& field : ConfigFields()) variables[EnvVariableName(field.name)] = "7";
  config target;
  auto got = ApplyEnvOverrides(FixedEnvironment(variables), target);
  ASSERT_TRUE(got.Ok()) << got.Err().message;
  // Equal counts show that no variable was passed over.
  EXPECT_EQ(got->size(), ConfigFields().size());
  EXPECT_EQ(target.ServerPort, "7");
  EXPECT_EQ(target.UploadDir, "7");
  EXPECT_EQ(target.GoMaxProcs, 7);
  EXPECT_EQ(target.DbWaitTimeout, 7);
  EXPECT_EQ(target.ServerAddress, "7");
}

}  // namespace
}  // namespace conf
