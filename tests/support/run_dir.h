#pragma once

#include "web/testkit/run_dir.h"

// The test kit's pieces under the names the suite's tests use.
namespace testing_support {

using web::testkit::ReadFile;
using web::testkit::RunDir;

}  // namespace testing_support
