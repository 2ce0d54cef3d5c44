/*
 * Ties each configuration key to the config member it sets, so that BindConfig can find a field by
 * name and store through its member pointer.
 */
#include "conf/config_fields.h"

#include <array>

namespace conf {
namespace {

// A config field without a row here can't be set from the file: BindConfig ignores its key
// silently. The size must equal the number of rows: a larger one adds rows with an empty name and
// a null member pointer, which an empty quoted key would match.
constexpr std::array<ConfigField, 25> kFields = {{
    {"EnvMode", &config::EnvMode},
    {"GoMaxProcs", &config::GoMaxProcs},
    {"ServerPort", &config::ServerPort},
    {"ServerAppTagline", &config::ServerAppTagline},
    {"ServerAppName", &config::ServerAppName},
    {"ServerAppVersion", &config::ServerAppVersion},
    {"DbDriver", &config::DbDriver},
    {"DbSource", &config::DbSource},
    {"DbSourceDevMode", &config::DbSourceDevMode},
    {"TemplatePath", &config::TemplatePath},
    {"DomainName", &config::DomainName},
    {"UploadDir", &config::UploadDir},
    {"CookieSecret", &config::CookieSecret},
    {"CookieName", &config::CookieName},
    {"ReadTimeout", &config::ReadTimeout},
    {"IdleTimeout", &config::IdleTimeout},
    {"WriteTimeout", &config::WriteTimeout},
    {"ShutdownTimeout", &config::ShutdownTimeout},
    {"MaxConnections", &config::MaxConnections},
    {"DbMaxOpenConns", &config::DbMaxOpenConns},
    {"DbWaitTimeout", &config::DbWaitTimeout},
    {"DbReadTimeout", &config::DbReadTimeout},
    {"DbWriteTimeout", &config::DbWriteTimeout},
    {"DbConnMaxLifetime", &config::DbConnMaxLifetime},
    {"ServerAddress", &config::ServerAddress},
}};

}  // namespace

// The span views static storage, so it stays valid after the call.
std::span<const ConfigField> ConfigFields() { return kFields; }

}  // namespace conf
