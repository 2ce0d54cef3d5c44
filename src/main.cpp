#include "server/startup.h"

int main() { return server::Main({}); }
