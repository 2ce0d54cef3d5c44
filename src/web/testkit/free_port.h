#pragma once

namespace web::testkit {

// FreePort returns a TCP port on 127.0.0.1 that nothing listens on right now.
int FreePort();

}  // namespace web::testkit
