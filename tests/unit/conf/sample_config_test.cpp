/*
 * Decodes the repository's own conf/config.ini through DecodeConfigFile and compares the resulting
 * config field by field with fixed values. The path starts at TRELLIS_SOURCE_DIR, which has to be
 * defined for this to compile. A changed value in the sample therefore needs the same change here.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "conf/config_file.h"

namespace conf {
namespace {

// The repository's sample configuration must itself be accepted, carry every documented
// setting and ship no usable cookie secret.
TEST(SampleConfigTest, DecodesWithDocumentedValues) {
  const std::string path = std::string(TRELLIS_SOURCE_DIR) + "/conf/config.ini";
  config sample;
  base::Result<void> decoded = DecodeConfigFile(path, sample);
  ASSERT_TRUE(decoded) << "DecodeConfigFile(" << path << ") failed: " << decoded.Err().message;
  // Each entry pairs a pointer to a string member of config with its text, so one loop can check
  // them through sample.*field. GoMaxProcs is a number and cannot join the table.
  const std::vector<std::pair<std::string config::*, std::string>> want = {
      {&config::EnvMode, "dev"},
      {&config::ServerPort, "8080"},
      {&config::ServerAppName, "trellis"},
      {&config::ServerAppVersion, "0.1.0"},
      {&config::ServerAppTagline, "a frame to grow a site on"},
      {&config::DbDriver, "mysqlc"},
      {&config::DbSource, "tcp:127.0.0.1:3306*trellis/trellis/CHANGE-ME"},
      {&config::DbSourceDevMode, "tcp:127.0.0.1:3306*trellis/trellis/CHANGE-ME"},
      {&config::TemplatePath, "static/templates"},
      {&config::DomainName, "localhost"},
      {&config::UploadDir, "var/uploads"},
      {&config::CookieName, "trellis_session"},
      {&config::CookieSecret, ""},
  };
  for (const auto& [field, value] : want) {
    EXPECT_EQ(sample.*field, value)
        << "sample field = \"" << sample.*field << "\"; want \"" << value << "\"";
  }
  EXPECT_EQ(sample.GoMaxProcs, 4) << "sample GoMaxProcs = " << sample.GoMaxProcs << "; want 4";
}

}  // namespace
}  // namespace conf
