#pragma once

#include <optional>
#include <string>

#include "base/result.h"

namespace orm {

// DuplicateKey is an insert or update the server refused because a unique index (or the
// primary key) already holds the value: the index's name as the server gives it ("uniq_name",
// "PRIMARY") and the value as the server shows it.
struct DuplicateKey {
  std::string key;
  std::string entry;
};

// IsDuplicateKey says whether the error is the server's refusal of a duplicate key.
bool IsDuplicateKey(const base::Error& error);

// AsDuplicateKey reads the key and the value from such a refusal, or gives nullopt for any other
// error.
std::optional<DuplicateKey> AsDuplicateKey(const base::Error& error);

}  // namespace orm
