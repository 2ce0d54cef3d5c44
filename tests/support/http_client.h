#pragma once

#include "web/testkit/raw_client.h"

// The test kit's pieces under the names the suite's tests use.
namespace testing_support {

using HttpClient = web::testkit::RawClient;
using ParsedResponse = web::testkit::Response;
using web::testkit::Get;

}  // namespace testing_support
