#include "apps/test/routes.h"

#include "apps/test/models.h"
#include "apps/test/views.h"
#include "base/result.h"
#include "log/standard_log.h"

namespace apps::test {

void RegisterRoutes(server::Site& site) {
  // A server whose database is away still starts, but says that its table was left as it was.
  if (base::Result<void> synced = site.Database().SyncSchema<TestTable>(); !synced) {
    logging::StdLog().Printf("table test_table not synchronised: {}; starting without it",
                             synced.Err().message);
  }
  site.Routes().Register("GET", "/test", {DisplayTestPage});
}

}  // namespace apps::test
