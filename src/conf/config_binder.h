#pragma once

#include "base/result.h"
#include "conf/config.h"
#include "conf/toml_value.h"

namespace conf {

// BindConfig binds the top-level keys of a decoded file to the fields of target. A key sets
// the field of exactly its name, or failing that the first field in declaration order whose
// name equals the key under Unicode simple case folding; a key matching no field is ignored,
// whatever its value. String fields accept only strings and integer fields only integers.
//
// Keys are bound in file order, so of two keys that name the same field the later one wins.
// Binding is all or nothing: on a type mismatch it fails with "line N: key K must be ..." (the
// value is never quoted, so the text can be logged without showing a secret) and target is
// left as it was, so a file that fails to bind changes no field.
base::Result<void> BindConfig(const TomlDocument& document, config& target);

}  // namespace conf
