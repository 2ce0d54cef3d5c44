#pragma once

#include "web/pipeline/handler.h"

namespace middleware {

// DB opens the process's DatabaseEngine from DbDriver and DbSource, its pool limited by
// DbMaxOpenConns and DbWaitTimeout, brings test_table up to date and returns the step that
// provides the engine to every later handler of a request. An engine that cannot be opened, or a
// negative limit, ends the process (exit status 2); a failed synchronisation is ignored.
web::Handler DB();

// StopDatabase closes the idle connections of the engine DB opened, fails any caller still
// waiting for one and every later request for one; connections still lent close as they come
// back. The server calls it once it has stopped serving.
void StopDatabase();

}  // namespace middleware
