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

  // Limits that keep clients and the database from holding the server's resources. Times are
  // whole seconds, 0 meaning none; a key the file lacks keeps the default given here.
  int64_t ReadTimeout = 20;      // a request head, first byte to blank line; a stalled body read
  int64_t IdleTimeout = 60;      // between requests on a keep-alive connection
  int64_t WriteTimeout = 60;     // an answer the client takes no byte of
  int64_t ShutdownTimeout = 30;  // requests in progress when SIGTERM or SIGINT arrives
  int64_t MaxConnections = 0;    // open client connections; 0: derived from the descriptor limit
  int64_t DbMaxOpenConns = 32;   // open database connections; 0: no cap
  int64_t DbWaitTimeout = 10;    // a caller waiting for a database connection at the cap
  int64_t DbReadTimeout = 30;    // a statement whose server sends nothing
  int64_t DbWriteTimeout = 30;   // a statement whose server takes nothing sent
  int64_t DbConnMaxLifetime = 1800;  // a database connection, from its opening

  // ServerAddress is the IP address to listen on ("127.0.0.1", "::1"); empty: every address.
  std::string ServerAddress;
};

// Setting is the process-wide configuration: filled once by LoadConfiguration during start-up
// and only read afterwards.
extern config Setting;

}  // namespace conf
