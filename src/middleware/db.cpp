#include "middleware/db.h"

#include <memory>

#include "apps/test/models.h"
#include "conf/config.h"
#include "log/panic.h"
#include "orm/database_engine.h"
#include "orm/socket_waiter.h"
#include "web/http_server.h"

namespace middleware {

web::Handler DB() {
  auto opened = orm::OpenEngine(conf::Setting.DbDriver, conf::Setting.DbSource);
  if (!opened) logging::Panic(opened.Err().message);
  // While serving, database waits suspend only the waiting request.
  orm::SetSocketWaiter(&web::WaitForSocket);
  std::shared_ptr<orm::DatabaseEngine> engine = std::move(*opened);
  // The result is dropped: a server whose database is away still starts.
  (void)engine->SyncSchema<apps::test::TestTable>();
  return [engine](web::RequestContext& context) {
    context.Provide(*engine);
    context.Proceed();
  };
}

void StopDatabase() {}

}  // namespace middleware
