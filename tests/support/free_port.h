#pragma once

#include "web/testkit/free_port.h"

// The test kit's pieces under the names the suite's tests use.
namespace testing_support {

using web::testkit::FreePort;

}  // namespace testing_support
