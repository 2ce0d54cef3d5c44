#pragma once

#include <string>

#include "unit/orm/scratch_database.h"

namespace orm::test_db {

// RefuseAccount makes the server refuse the scratch database's account, as a database that is
// away refuses every connection of the engine; the database itself stays.
inline void RefuseAccount(const ScratchDatabase& db) {
  for (const char* host : ScratchDatabase::kHosts) {
    RunAsRoot("DROP USER '" + db.Name() + "'@'" + host + "'");
  }
}

// AdmitAccount lets the refused account in again, with its password and rights.
inline void AdmitAccount(const ScratchDatabase& db) {
  for (const char* host : ScratchDatabase::kHosts) {
    RunAsRoot("CREATE USER '" + db.Name() + "'@'" + host + "' IDENTIFIED BY '" +
              ScratchDatabase::kPassword + "'");
    RunAsRoot("GRANT ALL ON `" + db.Name() + "`.* TO '" + db.Name() + "'@'" + host + "'");
  }
}

}  // namespace orm::test_db
