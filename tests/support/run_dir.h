#pragma once

#include "web/testkit/run_dir.h"

namespace testing_support {

using web::testkit::ReadFile;
using web::testkit::RunDir;

}  // namespace testing_support
