#include "server/site.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "conf/config.h"
#include "orm/database_engine.h"
#include "orm/mysql/open_engine.h"

namespace server {
namespace {

// Noting writes its name into the list when it goes; N makes each a type of its own, as the
// services a site provides are.
template <int N>
struct Noting {
  Noting(std::vector<std::string>& list, std::string note) : gone(list), name(std::move(note)) {}
  ~Noting() { gone.push_back(name); }
  std::vector<std::string>& gone;
  std::string name;
};

std::shared_ptr<orm::DatabaseEngine> Engine() {
  // Opening makes no connection, so the address need not answer.
  auto opened = orm::OpenEngine(orm::kMysqlDriverName, "tcp:127.0.0.1:1*trellis/trellis/secret");
  if (!opened) throw std::runtime_error(opened.Err().message);
  return std::move(*opened);
}

// What a registration provides is the handlers' for as long as the site lives, and goes newest
// first: a later object may refer to an earlier one (a failure page to its templates).
TEST(Site, ProvidedObjectsLiveWithTheSiteAndGoNewestFirst) {
  std::vector<std::string> gone;
  {
    const conf::config setting;
    Site site(setting, Engine());
    Noting<1>& first = site.Provide<Noting<1>>(gone, "templates");
    Noting<2>& second = site.Provide<Noting<2>>(gone, "failure page");
    EXPECT_EQ(site.App().Services().Lookup<Noting<1>>(), &first);
    EXPECT_EQ(site.App().Services().Lookup<Noting<2>>(), &second);
    EXPECT_TRUE(gone.empty());
  }
  EXPECT_EQ(gone, (std::vector<std::string>{"failure page", "templates"}));
}

}  // namespace
}  // namespace server
