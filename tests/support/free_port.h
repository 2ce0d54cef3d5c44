#pragma once

#include "web/testkit/free_port.h"

namespace testing_support {

using web::testkit::FreePort;

}  // namespace testing_support
