#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace web {

// RouteParams maps the parameter names of a matched route pattern to the matched texts.
class RouteParams {
 public:
  // Get returns the parameter's text, or an empty text when the pattern has no such parameter.
  std::string_view Get(std::string_view name) const {
    for (const auto& [key, value] : params_) {
      if (key == name) return value;
    }
    return {};
  }
  // Has reports whether the pattern has the parameter.
  bool Has(std::string_view name) const {
    for (const auto& entry : params_) {
      if (entry.first == name) return true;
    }
    return false;
  }
  // Set adds a parameter; the router fills them from a matched pattern.
  void Set(std::string name, std::string value) {
    params_.emplace_back(std::move(name), std::move(value));
  }
  // Size is the number of parameters.
  std::size_t Size() const { return params_.size(); }
  bool Empty() const { return params_.empty(); }

 private:
  std::vector<std::pair<std::string, std::string>> params_;
};

}  // namespace web
