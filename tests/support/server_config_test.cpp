// The configuration every test and benchmark run starts from, read as the server reads it.
#include "support/server_config.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "conf/config.h"
#include "conf/config_binder.h"
#include "conf/toml_decoder.h"

namespace testing_support {
namespace {

// Decode reads a rendered configuration with the server's own decoder and binder.
conf::config Decode(const std::string& text) {
  conf::config decoded;
  base::Result<conf::TomlDocument> document = conf::DecodeToml(text);
  EXPECT_TRUE(document) << text;
  if (!document) return decoded;
  base::Result<void> bound = conf::BindConfig(*document, decoded);
  EXPECT_TRUE(bound) << (bound ? "" : bound.Err().message);
  return decoded;
}

// A key the binder does not know is ignored, so a misspelt key in the template would leave its
// field empty; every field the runs rely on is checked here.
TEST(ServerConfig, TemplateSetsEveryField) {
  ServerConfig config = ServerConfig::Template();
  conf::config decoded = Decode(config.ToToml());
  struct {
    std::string conf::config::*field;
    const char* name;
    const char* want;
  } cases[] = {
      {&conf::config::EnvMode, "EnvMode", "test"},
      {&conf::config::ServerPort, "ServerPort", "0"},
      {&conf::config::ServerAppName, "ServerAppName", "trellis"},
      {&conf::config::ServerAppVersion, "ServerAppVersion", "1.0"},
      {&conf::config::ServerAppTagline, "ServerAppTagline", "hello world"},
      {&conf::config::DbDriver, "DbDriver", "mysqlc"},
      {&conf::config::DbSource, "DbSource", "tcp:127.0.0.1:1*trellis/trellis/secret"},
      {&conf::config::DbSourceDevMode, "DbSourceDevMode", "tcp:127.0.0.1:1*trellis/trellis/secret"},
      {&conf::config::CookieName, "CookieName", "trellis_session"},
      {&conf::config::CookieSecret, "CookieSecret", "test-secret"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decoded.*c.field, c.want)
        << c.name << " = " << decoded.*c.field << "; want " << c.want;
  }
  EXPECT_EQ(decoded.GoMaxProcs, 2) << "GoMaxProcs = " << decoded.GoMaxProcs << "; want 2";
}

TEST(ServerConfig, DefaultsPickAPort) {
  std::string port = ServerConfig::Defaults().values.at("ServerPort");
  EXPECT_GT(std::stoi(port), 0) << "Defaults().values[ServerPort] = " << port << "; want a port";
}

TEST(ServerConfig, ToToml) {
  struct {
    const char* name;
    ServerConfig config;
    const char* want;
  } cases[] = {
      {"GoMaxProcs alone", {}, "GoMaxProcs = 2\n"},
      {"strings then integers, each in key order",
       {{{"b", "2"}, {"a", "1"}}, {{"Z", -1}, {"Y", 0}}, 4},
       "GoMaxProcs = 4\na = \"1\"\nb = \"2\"\nY = 0\nZ = -1\n"},
      {"quotes, backslashes and line breaks escaped",
       {{{"k", "a\"b\\c\nd"}}, {}, 2},
       "GoMaxProcs = 2\nk = \"a\\\"b\\\\c\\nd\"\n"},
  };
  for (const auto& c : cases) {
    std::string got = c.config.ToToml();
    EXPECT_EQ(got, c.want) << c.name << ": ToToml() = " << got << "; want " << c.want;
  }
}

// Values a test may set, however strange, reach the server as they were given.
TEST(ServerConfig, ValuesReachTheServerUnchanged) {
  struct {
    const char* name;
    std::string value;
  } cases[] = {
      {"quote, backslash, line break", "a\"b\\c\nd"},
      {"UTF-8",
       "s\xc3\xa9"
       "cr\xc3\xa8t \xf0\x9f\x94\x91"},
      {"64 KiB", std::string(64 * 1024, 'x')},
  };
  for (const auto& c : cases) {
    ServerConfig config = ServerConfig::Template();
    config.values["CookieSecret"] = c.value;
    config.go_max_procs = 7;
    conf::config decoded = Decode(config.ToToml());
    EXPECT_EQ(decoded.CookieSecret, c.value) << c.name << ": CookieSecret does not round-trip";
    EXPECT_EQ(decoded.GoMaxProcs, 7)
        << c.name << ": GoMaxProcs = " << decoded.GoMaxProcs << "; want 7";
  }
}

}  // namespace
}  // namespace testing_support
