#include "apps/test/models.h"

namespace apps::test {

std::optional<orm::Error> TestTable::Update(orm::DatabaseEngine& engine) const {
  orm::Result<std::uint64_t> changed = engine.UpdateRows(*this);
  if (!changed) return changed.Err();
  return std::nullopt;
}

}  // namespace apps::test
