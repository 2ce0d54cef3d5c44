// The database-page benchmark's site: the delivered start-up sequence and chain, with GET /db.
#include "bench/db_page/routes.h"
#include "server/startup.h"

int main() { return server::Main(db_page::RegisterRoutes); }
