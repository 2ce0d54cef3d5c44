#pragma once

#include "web/handler.h"

namespace middleware {

// DB opens the process's DatabaseEngine from DbDriver and DbSource, brings test_table up to date
// and returns the step that provides the engine to every later handler of a request. An engine
// that cannot be opened ends the process (exit status 2); a failed synchronisation is ignored.
web::Handler DB();

// StopDatabase closes the connections of the engine DB opened and fails any caller still waiting
// for one; the server calls it once it has stopped serving.
void StopDatabase();

}  // namespace middleware
