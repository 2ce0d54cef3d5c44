#pragma once

#include <cstddef>

namespace web {

// ToolkitOptions are a site's limits for what the toolkit reads from a request.
struct ToolkitOptions {
  // body_limit is the longest request body read, in bytes, of every kind; a longer one is
  // refused with 413.
  std::size_t body_limit = 1 << 20;
  // json_depth_limit is how deeply arrays and objects of a JSON body may nest; deeper ones are
  // refused with 400, since writing such a value back out recurses once per level.
  int json_depth_limit = 128;
};

}  // namespace web
