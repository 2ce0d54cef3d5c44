#include "apps/test/routes.h"
#include "server/startup.h"

// The delivered server: the start-up sequence and chain, with the demonstration app's table and
// page.
int main() { return server::Main(apps::test::RegisterRoutes); }
