#pragma once

#include "web/testkit/child_process.h"

namespace testing_support {

using web::testkit::ChildProcess;
using web::testkit::FindOnPath;
using web::testkit::ProgramRun;
using web::testkit::RunProgram;

}  // namespace testing_support
