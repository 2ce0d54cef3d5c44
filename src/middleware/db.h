#pragma once

#include <memory>

#include "orm/database_engine.h"
#include "web/pipeline/handler.h"

namespace middleware {

// DB returns the database step: for every request it provides the engine, opened and
// synchronised by start-up, to the later handlers, then hands on. It writes nothing and logs
// nothing.
web::Handler DB(std::shared_ptr<orm::DatabaseEngine> engine);

}  // namespace middleware
