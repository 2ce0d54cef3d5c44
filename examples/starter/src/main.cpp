// starter: the delivered start-up sequence and request chain, with the site's routes added.
#include "routes.h"
#include "server/startup.h"

int main() { return server::Main(starter::RegisterRoutes); }
