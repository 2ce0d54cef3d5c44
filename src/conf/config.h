#pragma once

#include <cstdint>
#include <string>

namespace conf {

// config holds every setting of the server. Each field is set from the top-level key of the
// configuration file that carries the field's name; a key the file lacks leaves its field empty
// (or 0). Strings are byte strings.
struct config {
  std::string EnvMode;
  int64_t GoMaxProcs = 0;
  std::string ServerPort;
  std::string ServerAppTagline;
  std::string ServerAppName;
  std::string ServerAppVersion;
  std::string DbDriver;
  std::string DbSource;
  std::string DbSourceDevMode;
  std::string TemplatePath;
  std::string DomainName;
  std::string UploadDir;
  std::string CookieSecret;
  std::string CookieName;
};

// Setting is the process-wide configuration: filled once by LoadConfiguration during start-up
// and only read afterwards.
extern config Setting;

}  // namespace conf
