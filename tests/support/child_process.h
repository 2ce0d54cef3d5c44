#pragma once

#include "web/testkit/child_process.h"

// The test kit's pieces under the names the suite's tests use.
namespace testing_support {

using web::testkit::ChildProcess;
using web::testkit::FindOnPath;
using web::testkit::ProgramRun;
using web::testkit::RunProgram;

}  // namespace testing_support
