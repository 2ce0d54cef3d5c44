#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace web {

// PageDefaults are what a site gives every page once, at assembly: the layout a page is
// rendered inside, if any, and the site-wide values its templates see under "site"
// ({{site.name}}).
struct PageDefaults {
  // layout is the template every page is rendered inside, its own template's name the value
  // "content" ({{>*content}}); empty renders a page's template alone.
  std::string layout = {};
  // site are the values templates see under "site": the site's name, the year, anything.
  nlohmann::json site = nlohmann::json::object();
};

}  // namespace web
