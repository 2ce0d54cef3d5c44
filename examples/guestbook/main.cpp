// The guestbook: the delivered start-up sequence and chain, with the guestbook's routes added.
#include "examples/guestbook/routes.h"
#include "server/startup.h"

int main() { return server::Main(guestbook::RegisterRoutes); }
