/*
 * Hands the sign-in routes to the server's start-up and returns its exit status.
 */
#include "e2e/sign_in_site/routes.h"
#include "server/startup.h"

int main() { return server::Main(sign_in_site::RegisterRoutes); }
