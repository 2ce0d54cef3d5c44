#pragma once

#include "web/testkit/raw_client.h"

namespace testing_support {

using HttpClient = web::testkit::RawClient;
using ParsedResponse = web::testkit::Response;
using web::testkit::Get;

}  // namespace testing_support
