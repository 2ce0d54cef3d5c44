#pragma once

namespace web::testkit {

// FreePort returns a TCP port on 127.0.0.1 that nothing is bound to right now, picked at random
// below the ports the kernel gives outgoing connections, so that no client takes it meanwhile.
int FreePort();

}  // namespace web::testkit
