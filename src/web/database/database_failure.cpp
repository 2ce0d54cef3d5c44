#include "web/database/database_failure.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <stdexcept>
#include <string>

#include "orm/unavailable_error.h"
#include "web/steps/recovery/service_unavailable.h"

namespace web {
namespace {

// Nodes names where the engine connects: its address, or its addresses in the order it tries
// them.
std::string Nodes(const orm::DataSource& source) {
  if (source.more_addresses.empty()) return "node " + source.address;
  return fmt::format("nodes {}, {}", source.address, fmt::join(source.more_addresses, ", "));
}

}  // namespace

void ThrowDatabaseFailure(const base::Error& error, const orm::DatabaseEngine& engine) {
  if (orm::IsUnavailableError(error)) {
    throw ServiceUnavailable(fmt::format("database unavailable: {} (error {}, {})", error.message,
                                         error.code, Nodes(engine.Source())));
  }
  throw std::runtime_error(fmt::format("database: {} (error {})", error.message, error.code));
}

}  // namespace web
