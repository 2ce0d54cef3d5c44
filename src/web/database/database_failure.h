#pragma once

#include <utility>

#include "base/result.h"
#include "orm/database_engine.h"

namespace web {

// ThrowDatabaseFailure ends a request whose database operation failed. An error that means the
// database cannot serve now (see orm::IsUnavailableError) is thrown as ServiceUnavailable, which
// the recovery step answers with 503 and "Retry-After" and logs as one line with the error's
// text, its number and the engine's database address; any other error, such as a mistake in an
// SQL text, is a fault in the code and is thrown as std::runtime_error, which the recovery step
// reports with its stack listing and answers with 500.
[[noreturn]] void ThrowDatabaseFailure(const base::Error& error, const orm::DatabaseEngine& engine);

// OrThrow is the value of a database operation's result, or ends the request with its error as
// ThrowDatabaseFailure does:
//   std::vector<Entry> entries = web::OrThrow(db.Find<Entry>("TRUE ORDER BY `id`"), db);
template <class T>
T OrThrow(base::Result<T> result, const orm::DatabaseEngine& engine) {
  if (!result) ThrowDatabaseFailure(result.Err(), engine);
  return std::move(result).Value();
}
inline void OrThrow(const base::Result<void>& result, const orm::DatabaseEngine& engine) {
  if (!result) ThrowDatabaseFailure(result.Err(), engine);
}

}  // namespace web
