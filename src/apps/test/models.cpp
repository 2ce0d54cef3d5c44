/*
 * Hands the record to the engine's UpdateRows and passes on only its error.
 */
#include "apps/test/models.h"

namespace apps::test {

base::Result<void> TestTable::Update(orm::DatabaseEngine& engine) const {
  base::Result<std::uint64_t> changed = engine.UpdateRows(*this);
  if (!changed) return changed.Err();
  return {};
}

}  // namespace apps::test
