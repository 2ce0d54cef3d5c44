#pragma once

#include <string>

namespace web {

// Process-wide state set once during start-up, before the server listens, and only read after.

// ServerMode is the server mode text: "development" unless the environment or the
// configuration says otherwise.
const std::string& ServerMode();
void SetServerMode(std::string mode);

// RootDir is the working directory recorded at start; relative static directories resolve
// against it.
const std::string& RootDir();
void SetRootDir(std::string dir);

// ThreadLimit is the processor-thread limit: how many threads run request handling (1..256).
int ThreadLimit();
void SetThreadLimit(int limit);

}  // namespace web
