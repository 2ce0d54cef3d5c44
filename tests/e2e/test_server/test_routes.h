#pragma once

#include <functional>
#include <vector>

#include "web/pipeline/application.h"
#include "web/pipeline/route_table.h"

namespace testing_support {

// A TestRoutes object registers routes that only the test server has. Each *_routes.cpp file
// defines one at namespace scope:
//   static testing_support::TestRoutes routes([](web::Application& app, web::RouteTable& table) {
//     table.Register("GET", "/_test/fail", {...});
//   });
class TestRoutes {
 public:
  using Registrar = std::function<void(web::Application&, web::RouteTable&)>;
  explicit TestRoutes(Registrar registrar) { All().push_back(std::move(registrar)); }

  static std::vector<Registrar>& All() {
    static std::vector<Registrar> registrars;
    return registrars;
  }
};

}  // namespace testing_support
